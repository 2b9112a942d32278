#pragma once
// The network access manager of the cloud clients: every request it sends
// checks the server's certificate and host name, whatever the process-wide
// SSL default says (a shell or a test may have loosened it); a request that
// carries an `Authorization` header follows redirects only within its
// origin (scheme, host and port), so the credentials never reach another
// server; and a transfer during which no byte moves for the stall time
// (60 s unless set otherwise with `setTransferTimeout`) ends with a network
// error. There is no limit on how long a transfer that keeps moving takes.
// `stalledText` is the one text of a transfer given up that way.

#include <QNetworkAccessManager>

class VerifiedNetworkAccess : public QNetworkAccessManager {
    Q_OBJECT

public:
    static constexpr int defaultStallMilliseconds = 60000;

    explicit VerifiedNetworkAccess(QObject* parent = nullptr);

    // "Nothing moved for <seconds> s: the connection to <address> was given
    // up", the address as it may be shown (`ServiceAddress::shown`).
    static QString stalledText(const QNetworkReply& reply);

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;
};
