#pragma once
// A strict resumable-upload endpoint on 127.0.0.1 for the tests of the
// uploader. It keeps the bytes it received (also the part of a chunk whose
// connection was dropped), answers an accepted chunk with 308 and
// "Range: bytes=0-N" (no Range while it holds nothing) and the last one with
// 200, answers status queries ("Content-Range: bytes */TOTAL") the same way,
// and refuses with 400 a chunk that is mislabelled, leaves a hole or
// contradicts bytes it holds. Faults can be scripted for the next requests,
// and lies for all of them.
// It runs on the thread that made it: an event loop must run for it.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QTcpServer;
class QTcpSocket;

namespace fixtures {

struct UploadRequest {
    QByteArray method;
    QByteArray contentRange;
    QByteArray authorization;
    qint64 bodySize = 0;  // bytes received (of a dropped chunk: before the drop)
    int status = 0;       // 0 when the connection was dropped or never answered
};

class ResumableUploadEndpoint : public QObject {
    Q_OBJECT

public:
    explicit ResumableUploadEndpoint(QObject* parent = nullptr);
    ~ResumableUploadEndpoint() override;

    QString uploadUrl() const;
    QByteArray held() const { return held_; }
    bool complete() const { return total_ >= 0 && held_.size() == total_; }
    QList<UploadRequest> requests() const { return requests_; }
    QList<QByteArray> contentRanges() const;
    // Why chunks were refused (a hole, contradicting bytes, a wrong label).
    QStringList refusals() const { return refusals_; }

    // The next `count` requests are answered with `status` and change nothing.
    void failNext(int count, int status = 503);
    // The same for the requests of these numbers (the first request is 1).
    void failRequests(const QList<int>& ordinals, int status = 503);
    // The next `times` chunks keep their first `bytes`, then the connection
    // is closed (the network layer may send a chunk again by itself).
    void dropNextChunksAfter(qint64 bytes, int times);
    // The next chunk keeps only its first `bytes`; the answer's Range says so.
    void keepOnlyOfNextChunk(qint64 bytes);
    // The next chunk is read but never answered (nor listed in `requests`).
    void holdNextChunk();

    // Lying endpoints. Every chunk keeps only its first `bytes` and the
    // answer's Range says so (one byte: a server that takes a byte at a time).
    void keepOnlyOfEveryChunk(qint64 bytes) { keepEvery_ = bytes; }
    // Every accepted chunk is answered with 200, also before the end.
    void answerEveryChunkWithSuccess() { earlySuccess_ = true; }
    // Every 308 answer carries this Range value, whatever the endpoint holds.
    void answerRange(const QByteArray& range) { lyingRange_ = range; }

signals:
    // A chunk's first body bytes arrived.
    void chunkBytesArrived();

private:
    struct Connection;

    void accept();
    void readFrom(QTcpSocket* socket);
    bool readHead(Connection& connection);
    void finishRequest(QTcpSocket* socket, Connection& connection);
    void dropChunk(QTcpSocket* socket, Connection& connection);
    bool failsNext() const { return failing_.contains(int(requests_.size()) + 1); }
    int take(const QByteArray& contentRange, QByteArray body, bool wholeChunk);
    void answer(QTcpSocket* socket, int status);

    std::unique_ptr<QTcpServer> server_;
    QHash<QTcpSocket*, std::shared_ptr<Connection>> connections_;
    QByteArray held_;
    qint64 total_ = -1;
    QList<UploadRequest> requests_;
    QStringList refusals_;
    QList<int> failing_;
    int failStatus_ = 503;
    qint64 dropAfter_ = -1;
    int dropTimes_ = 0;
    qint64 keepOnly_ = -1;
    bool holdNext_ = false;
    qint64 keepEvery_ = -1;
    bool earlySuccess_ = false;
    QByteArray lyingRange_;
};

}  // namespace fixtures
