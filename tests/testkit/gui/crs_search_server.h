#pragma once
// A scripted coordinate-system search service on 127.0.0.1 for the GUI
// tests and the walkthrough. It answers GET <base>search/<text>.json with
// the answer at the head of its script queue (else the default answer):
// hits up to the request's "limit" out of a scripted total, a body that is
// not JSON, or an HTTP error; any answer may come late. It runs on the
// thread that made it (an event loop must run for it to answer).

#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include "testkit/backstop.h"

class QTcpSocket;

namespace fixtures {

class CrsSearchServer : public QObject {
public:
    enum class Kind { Hits, Malformed, Error };
    struct Answer {
        Kind kind = Kind::Hits;
        int total = 0;
        int delayMilliseconds = 0;
    };

    explicit CrsSearchServer(QObject* parent = nullptr);

    // "http://127.0.0.1:<port>/coordinates/"; the port is 0 when listening failed.
    QString base() const;
    void setDefaultAnswer(const Answer& answer) { defaultAnswer_ = answer; }
    void enqueue(const Answer& answer) { script_.enqueue(answer); }
    // The request targets as received (encoded path and query), oldest first.
    QStringList requests() const { return requests_; }
    // Runs the event loop until `count` requests arrived; false on timeout.
    bool waitForRequests(int count, int timeoutMilliseconds = kBackstopMs) const;

    // The JSON body of an answer with `total` hits for a request of `limit`.
    static QByteArray hitsBody(int total, int limit);

private:
    void readRequest(QTcpSocket* socket);

    QTcpServer server_;
    Answer defaultAnswer_;
    QQueue<Answer> script_;
    QStringList requests_;
};

}  // namespace fixtures
