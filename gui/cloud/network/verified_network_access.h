#pragma once
// The network access manager of the cloud clients: every request it sends
// checks the server's certificate and host name, whatever the process-wide
// SSL default says (a shell or a test may have loosened it); a request that
// carries an `Authorization` header follows redirects only within its
// origin (scheme, host and port), so the credentials never reach another
// server; and every reply is watched (reply_watch.h): an answer larger than
// 1 MiB is refused as soon as that shows (unless the manager's answers are
// unbounded: a download with size rules of its own), and a transfer during
// which no byte moves for the stall time (60 s unless set with
// `setStallTime`) ends. Compressed answers count as they expand, against
// these bounds alone.
// There is no limit on how long a transfer that keeps moving takes.

#include <QNetworkAccessManager>

class VerifiedNetworkAccess : public QNetworkAccessManager {
    Q_OBJECT

public:
    static constexpr int defaultStallMilliseconds = 60000;

    explicit VerifiedNetworkAccess(QObject* parent = nullptr);

    // How long a request may go without a byte moving; for later requests.
    void setStallTime(int milliseconds) { stallMilliseconds_ = milliseconds; }
    int stallTime() const { return stallMilliseconds_; }

    // Whether answers are held to `ReplyWatch::answerLimitBytes` (on unless
    // turned off); for later requests.
    void setAnswersBounded(bool bounded) { answersBounded_ = bounded; }

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;

private:
    int stallMilliseconds_ = defaultStallMilliseconds;
    bool answersBounded_ = true;
};
