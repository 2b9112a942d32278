#include "cloud/network/reply_watch.h"

#include <algorithm>

#include <QHostInfo>
#include <QNetworkReply>

#include "cloud/network/connection_activity.h"

namespace {

constexpr const char* kCutProperty = "velmoraReplyCut";
constexpr const char* kStallProperty = "velmoraStallMilliseconds";

}  // namespace

ReplyWatch::ReplyWatch(QNetworkReply* reply, int stallMilliseconds, bool bounded)
    : QObject(reply), reply_(reply), stallMilliseconds_(stallMilliseconds)
{
    reply->setProperty(kStallProperty, stallMilliseconds);
    stall_.setSingleShot(true);
    connect(&stall_, &QTimer::timeout, this, &ReplyWatch::stallTimeUp);
    if (bounded) {
        boundReadBuffer();
        // A request with a body starts on the next turn of the event loop,
        // and only a started request passes the size on to the network
        // layer's thread: it is given again then, and once sent.
        QMetaObject::invokeMethod(this, &ReplyWatch::boundReadBuffer, Qt::QueuedConnection);
        connect(reply, &QNetworkReply::requestSent, this, &ReplyWatch::boundReadBuffer);
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { checkSize(); });
        connect(reply, &QNetworkReply::readyRead, this, [this] { checkSize(); });
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) { checkSize(received); });
    }

    for (auto progress : {&QNetworkReply::uploadProgress, &QNetworkReply::downloadProgress})
        connect(reply, progress, this, &ReplyWatch::moved);
    for (auto step : {&QNetworkReply::socketStartedConnecting, &QNetworkReply::requestSent,
                      &QNetworkReply::encrypted, &QNetworkReply::metaDataChanged})
        connect(reply, step, this, &ReplyWatch::moved);
    connect(reply, &QIODevice::readyRead, this, &ReplyWatch::moved);
    connect(reply, &QNetworkReply::redirected, this, [this](const QUrl& target) {
        moved();
        findPeers(target);
    });
    connect(reply, &QNetworkReply::finished, &stall_, &QTimer::stop);
    findPeers(reply->url());
    moved();
}

void ReplyWatch::findPeers(const QUrl& address)
{
    peers_.clear();
    port_ = quint16(address.port(address.scheme() == QLatin1String("https") ? 443 : 80));
    const QHostAddress literal(address.host());
    if (!literal.isNull()) {
        peers_.append(literal);
        return;
    }
    QHostInfo::lookupHost(address.host(), this, [this](const QHostInfo& info) { peers_ = info.addresses(); });
}

void ReplyWatch::moved()
{
    if (stallMilliseconds_ > 0 && !reply_->isFinished()) stall_.start(stallMilliseconds_);
}

// The network layer stops reading from the server once it holds this much:
// an answer that never ends cannot keep its thread busy nor fill memory.
void ReplyWatch::boundReadBuffer()
{
    if (!reply_->isFinished()) reply_->setReadBufferSize(readBufferBytes);
}

void ReplyWatch::checkSize(qint64 received)
{
    if (reply_->isFinished()) return;
    const qint64 announced = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (std::max({announced, received, reply_->bytesAvailable()}) > answerLimitBytes) cut(ReplyCut::TooLarge);
}


// Bytes that arrived on the connection since count as moving: the wait
// starts again from the last of them.
void ReplyWatch::stallTimeUp()
{
    if (reply_->isFinished()) return;
    const std::optional<qint64> quiet = connectionactivity::millisecondsSinceData(peers_, port_);
    if (quiet && *quiet < stallMilliseconds_) {
        stall_.start(int(stallMilliseconds_ - *quiet));
        return;
    }
    cut(ReplyCut::Silence);
}

void ReplyWatch::cut(ReplyCut why)
{
    stall_.stop();
    reply_->setProperty(kCutProperty, int(why));
    reply_->abort();
}

ReplyCut replyCut(const QNetworkReply* reply)
{
    return reply ? ReplyCut(reply->property(kCutProperty).toInt()) : ReplyCut::None;
}

int replyStallMilliseconds(const QNetworkReply* reply)
{
    return reply ? reply->property(kStallProperty).toInt() : 0;
}
