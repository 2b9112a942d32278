#pragma once
// What every reply of the cloud clients is held to, watched from the moment
// it is made:
// - its answer may hold at most `answerLimitBytes`: a larger Content-Length,
//   or more bytes received or waiting in the reply, ends it at once. The
//   network layer's thread holds at most `readBufferBytes` of the answer
//   and stops reading from the server until they are taken, so the bound
//   holds however fast the server sends and whatever the event loop does;
//   A compressed answer counts as it expands;
// - a request during which no byte moves for the stall time ends. Bytes sent
//   and received count, and so do bytes that arrive before the answer's
//   head is complete (one header line at a time), as far as the system lets
//   the connection be seen (see connection_activity.h).
// A reply ended so finishes with OperationCanceledError; `replyCut` says why.

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

class QNetworkReply;

enum class ReplyCut { None, Silence, TooLarge };

class ReplyWatch : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 answerLimitBytes = 1024 * 1024;
    static constexpr qint64 readBufferBytes = 2 * answerLimitBytes;

    // Watches `reply` (and is its child) with the stall time given; its
    // answer's size only when `bounded`.
    ReplyWatch(QNetworkReply* reply, int stallMilliseconds, bool bounded = true);

private:
    void moved();
    void checkSize(qint64 received = 0);
    void boundReadBuffer();
    void stallTimeUp();
    void cut(ReplyCut why);
    void findPeers(const QUrl& address);

    QNetworkReply* reply_;
    QTimer stall_;
    int stallMilliseconds_;
    QList<QHostAddress> peers_;
    quint16 port_ = 0;
};

// Why the watch ended the reply, or None.
ReplyCut replyCut(const QNetworkReply* reply);
// The stall time the reply was watched with, in milliseconds.
int replyStallMilliseconds(const QNetworkReply* reply);
