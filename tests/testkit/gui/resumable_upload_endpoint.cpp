/*
 * Plays the server side of a resumable upload over raw TCP, storing chunks in order and telling
 * the client how far it got, with faults on demand. The bytes of a socket collect in its
 * Connection; readFrom cuts them into requests with readHead and passes each to finishRequest or,
 * for a scripted drop, to dropChunk. Accepted data goes through take, which checks it against
 * held_ and total_; these outlive a connection, so an upload can go on over a new one. Scripted
 * failures go by the number of requests recorded in requests_, so the moment of recording matters.
 */
#include "testkit/gui/resumable_upload_endpoint.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

namespace fixtures {

// State of one socket, from accept until its disconnect. `buffer` begins with the head until
// readHead cuts that off, then with the body; `length` is the body size the head announced.
struct ResumableUploadEndpoint::Connection {
    QByteArray buffer;
    bool headRead = false;
    bool chunk = false;   // carries bytes (not a status query)
    bool held = false;    // read but never answered
    qint64 length = 0;
    UploadRequest request;
};

namespace {

QByteArray endpointReasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 308: return "Resume Incomplete";
    case 400: return "Bad Request";
    default: return "Failure";
    }
}

struct Label {
    bool query = false;
    qint64 first = 0;
    qint64 last = -1;
    qint64 total = -1;
};

bool parseLabel(const QByteArray& contentRange, Label* label)
{
    static const QRegularExpression pattern(QStringLiteral("^bytes (?:\\*|(\\d+)-(\\d+))/(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(contentRange.trimmed()));
    if (!match.hasMatch()) return false;
    label->query = match.captured(1).isEmpty();
    label->first = match.captured(1).toLongLong();
    label->last = match.captured(2).toLongLong();
    label->total = match.captured(3).toLongLong();
    return true;
}

}  // namespace

ResumableUploadEndpoint::ResumableUploadEndpoint(QObject* parent)
    : QObject(parent), server_(std::make_unique<QTcpServer>())
{
    connect(server_.get(), &QTcpServer::newConnection, this, &ResumableUploadEndpoint::accept);
    // Port 0 lets the system pick a free port, which uploadUrl reads back.
    server_->listen(QHostAddress::LocalHost, 0);
}

ResumableUploadEndpoint::~ResumableUploadEndpoint()
{
    // The sockets go with the server; their signals must not reach this object then.
    for (QTcpSocket* socket : connections_.keys()) socket->disconnect(this);
    server_.reset();
}

QString ResumableUploadEndpoint::uploadUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/upload/session-1").arg(server_->serverPort());
}

QList<QByteArray> ResumableUploadEndpoint::contentRanges() const
{
    QList<QByteArray> ranges;
    for (const UploadRequest& request : requests_) ranges.append(request.contentRange);
    return ranges;
}

// Turns a count into request numbers: with 3 requests recorded and a count of 2, requests 4 and 5
// fail.
void ResumableUploadEndpoint::failNext(int count, int status)
{
    QList<int> ordinals;
    for (int i = 1; i <= count; ++i) ordinals.append(int(requests_.size()) + i);
    failRequests(ordinals, status);
}

void ResumableUploadEndpoint::failRequests(const QList<int>& ordinals, int status)
{
    // Replaces an earlier list and its status; failures do not add up over calls.
    failing_ = ordinals;
    failStatus_ = status;
}

void ResumableUploadEndpoint::dropNextChunksAfter(qint64 bytes, int times)
{
    dropAfter_ = bytes;
    dropTimes_ = times;
}

void ResumableUploadEndpoint::keepOnlyOfNextChunk(qint64 bytes) { keepOnly_ = bytes; }

void ResumableUploadEndpoint::holdNextChunk() { holdNext_ = true; }

void ResumableUploadEndpoint::accept()
{
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // Held through a pointer, so the reference readFrom works with stays valid when the hash
        // moves its entries.
        connections_.insert(socket, std::make_shared<Connection>());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            connections_.remove(socket);
            socket->deleteLater();
        });
    }
}

bool ResumableUploadEndpoint::readHead(Connection& connection)
{
    const qsizetype headEnd = connection.buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return false;
    const QList<QByteArray> lines = connection.buffer.left(headEnd).split('\n');
    connection.request = UploadRequest{};
    connection.request.method = lines.value(0).split(' ').value(0);
    connection.length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-range") connection.request.contentRange = value;
        if (name == "authorization") connection.request.authorization = value;
        // Without this header the length stays 0 and the request counts as one without a body, not
        // as a chunk.
        if (name == "content-length") connection.length = value.toLongLong();
    }
    connection.buffer.remove(0, headEnd + 4);
    connection.headRead = true;
    connection.chunk = connection.length > 0;
    connection.held = false;
    // A request that is due to fail leaves the hold in place for a later chunk.
    if (connection.chunk && !failsNext() && holdNext_) {
        holdNext_ = false;
        connection.held = true;
    }
    return true;
}

void ResumableUploadEndpoint::readFrom(QTcpSocket* socket)
{
    const auto found = connections_.find(socket);
    if (found == connections_.end()) return;
    Connection& connection = **found;
    connection.buffer += socket->readAll();
    // The connection stays open between requests, so one read may end a request and already hold
    // the start of the next; the loop goes on until bytes run out.
    while (true) {
        if (!connection.headRead && !readHead(connection)) return;
        if (connection.chunk && !connection.buffer.isEmpty()) emit chunkBytesArrived();
        // Checked before the body is complete, so that the cut falls in the middle of a chunk. A
        // chunk shorter than dropAfter_ does not reach it and is handled as usual.
        if (connection.chunk && !failsNext() && dropAfter_ >= 0 && connection.buffer.size() >= dropAfter_) {
            dropChunk(socket, connection);
            return;
        }
        if (connection.buffer.size() < connection.length) return;
        finishRequest(socket, connection);
        if (connection.buffer.isEmpty()) return;
    }
}

// Keeps what arrived before the drop, as a server would that stores data as it comes.
void ResumableUploadEndpoint::dropChunk(QTcpSocket* socket, Connection& connection)
{
    const QByteArray arrived = connection.buffer.left(dropAfter_);
    if (--dropTimes_ <= 0) dropAfter_ = -1;
    connection.request.bodySize = arrived.size();
    requests_.append(connection.request);
    // Passing false lets take accept fewer bytes than the label names.
    take(connection.request.contentRange, arrived, false);
    // The reset must come before abort(), which can run the disconnected handler at once and so
    // destroy this Connection. Nothing may touch it afterwards, which is why readFrom returns
    // right after the drop.
    connection = Connection{};
    socket->abort();
}

void ResumableUploadEndpoint::finishRequest(QTcpSocket* socket, Connection& connection)
{
    const QByteArray body = connection.buffer.left(connection.length);
    connection.buffer.remove(0, connection.length);
    connection.headRead = false;
    connection.request.bodySize = body.size();
    // Asked before the append below, which moves failsNext on to the following request.
    const bool failing = failsNext();
    requests_.append(connection.request);
    // The held chunk is recorded with status 0, but its bytes are not stored and no answer goes
    // out.
    if (connection.held) return;
    if (failing) {
        requests_.last().status = failStatus_;
        answer(socket, failStatus_);
        return;
    }
    if (connection.request.method != "PUT") {
        requests_.last().status = 400;
        refusals_.append(QStringLiteral("method ") + QString::fromLatin1(connection.request.method));
        answer(socket, 400);
        return;
    }
    QByteArray kept = body;
    // The one-time limit wins over the standing one and is used up here; the standing one applies
    // again from the next chunk.
    if (keepOnly_ >= 0 && connection.chunk) {
        kept = body.left(keepOnly_);
        keepOnly_ = -1;
    } else if (keepEvery_ >= 0 && connection.chunk) {
        kept = body.left(keepEvery_);
    }
    int status = take(connection.request.contentRange, kept, kept.size() == body.size());
    if (status == 308 && earlySuccess_ && connection.chunk) status = 200;
    requests_.last().status = status;
    answer(socket, status);
}

// Stores the bytes of one labelled request; returns the status of the answer.
int ResumableUploadEndpoint::take(const QByteArray& contentRange, QByteArray body, bool wholeChunk)
{
    Label label;
    if (!parseLabel(contentRange, &label) || (total_ >= 0 && label.total != total_)) {
        refusals_.append(QStringLiteral("label ") + QString::fromLatin1(contentRange));
        return 400;
    }
    // The first readable label fixes the total, even if its chunk is refused below; from then on a
    // label with another total gets 400.
    total_ = label.total;
    if (label.query) {
        if (!body.isEmpty()) refusals_.append(QStringLiteral("status query with a body"));
        return body.isEmpty() ? (complete() ? 200 : 308) : 400;
    }
    // Both ends count: 0-99 names 100 bytes. A label with its ends swapped gives zero or less, so
    // a body with bytes is refused as too long.
    const qint64 labelled = label.last - label.first + 1;
    if (label.last >= label.total || (wholeChunk && labelled != body.size()) || body.size() > labelled) {
        refusals_.append(QStringLiteral("label %1 for %2 bytes").arg(QString::fromLatin1(contentRange)).arg(body.size()));
        return 400;
    }
    if (label.first > held_.size()) {
        refusals_.append(QStringLiteral("hole before byte %1").arg(label.first));
        return 400;
    }
    // A chunk may repeat bytes already held if they are equal. With 100 bytes held and a chunk
    // 60-159, the overlap is 40: those are compared, and the other 60 are appended, which makes
    // 160.
    const qint64 overlap = qMin<qint64>(held_.size() - label.first, body.size());
    if (held_.mid(label.first, overlap) != body.left(overlap)) {
        refusals_.append(QStringLiteral("bytes from %1 contradict the held ones").arg(label.first));
        return 400;
    }
    held_ += body.mid(overlap);
    return complete() ? 200 : 308;
}

void ResumableUploadEndpoint::answer(QTcpSocket* socket, int status)
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + endpointReasonOf(status) + "\r\n";
    // The last held position is sent, not the count: 100 held bytes give "bytes=0-99". With
    // nothing held the header is left out, since it could not express an empty range.
    if (status == 308 && !lyingRange_.isEmpty()) bytes += "Range: " + lyingRange_ + "\r\n";
    else if (status == 308 && !held_.isEmpty()) bytes += "Range: bytes=0-" + QByteArray::number(held_.size() - 1) + "\r\n";
    const QByteArray body = status == 200 ? QByteArray("{\"id\":\"file-1\"}") : QByteArray();
    if (!body.isEmpty()) bytes += "Content-Type: application/json\r\n";
    bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket->write(bytes);
}

}  // namespace fixtures
