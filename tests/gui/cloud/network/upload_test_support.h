#pragma once
// Small helpers of the cloud network tests: a delay timer that records the
// asked waits and fires at once (or holds them), a file of chosen size with
// varied bytes, the signals of an uploader gathered in one record, and the
// wait for an upload's end.

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QScopeGuard>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>
#include <functional>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>

#include "cloud/network/delay_timer.h"
#include "cloud/network/google_drive_uploader.h"

namespace cloudtest {

class RecordingDelayTimer final : public DelayTimer {
public:
    void start(QObject* context, int milliseconds, std::function<void()> action) override
    {
        delays.append(milliseconds);
        if (hold) held.append({context, std::move(action)});
        else QTimer::singleShot(0, context, std::move(action));
    }
    // Runs the held waits' actions now, those of `only` when given (the
    // others stay held), else all, firing later ones at once; one whose
    // object is gone by now is dropped.
    void release(const QObject* only = nullptr)
    {
        if (!only) hold = false;
        for (auto& [context, action] : std::exchange(held, {})) {
            if (only && context != only) held.append({context, std::move(action)});
            else if (context) action();
        }
    }
    QList<int> delays;
    // While set, the waits are kept in `held` until `release`.
    bool hold = false;
    QList<QPair<QPointer<QObject>, std::function<void()>>> held;
};

// A file of `size` bytes whose content differs from chunk to chunk, last
// written an hour ago: a write while it is uploaded changes its time
// however coarse the clock the file system reads.
inline QString makeFile(const QTemporaryDir& folder, qint64 size, const QString& name = QStringLiteral("tiles.mbtiles"))
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    const auto aged = qScopeGuard([&file, &path] {
        file.close();
        struct timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    });
    QByteArray block(65536, Qt::Uninitialized);
    quint32 state = 2463534242u;
    for (qint64 written = 0; written < size; written += block.size()) {
        for (char& byte : block) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = char(state & 0xff);
        }
        file.write(block.constData(), qMin<qint64>(block.size(), size - written));
    }
    return path;
}

inline QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

inline QByteArray fileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return sha256(file.readAll());
}

struct UploaderSignals {
    explicit UploaderSignals(GoogleDriveUploader& uploader)
    {
        QObject::connect(&uploader, &GoogleDriveUploader::uploadProgressChanged, [this](int value) { progress.append(value); });
        QObject::connect(&uploader, &GoogleDriveUploader::message, [this](const QString& text) { events.append("message: " + text); });
        QObject::connect(&uploader, &GoogleDriveUploader::errorOccurred, [this] { events.append("error"); });
        QObject::connect(&uploader, &GoogleDriveUploader::uploadSuccessful, [this] { events.append("success"); });
    }
    bool ended() const { return events.contains("error") || events.contains("success"); }
    QList<int> progress;
    QStringList events;
};

// Only a backstop: the waits below end on the event.
inline constexpr int kUploadBackstopMs = 180000;

// Runs the event loop until `done` holds, or the backstop passed (false).
// Events are handled as they come, never after a sleep: the network layer
// takes each piece of an upload's body from this thread, so a wait that
// polls with sleeps between (QTest::qWaitFor) slows an upload to a crawl.
inline bool waitUntil(const std::function<bool()>& done, int backstopMs = kUploadBackstopMs)
{
    if (done()) return true;
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    look.start(10);
    QTimer::singleShot(backstopMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Waits until the upload reported its end (success or failure) or stopped
// without a word (a cancellation seen); false only when it did neither
// within the backstop.
inline bool uploadEnded(const UploaderSignals& seen, const GoogleDriveUploader& uploader)
{
    return waitUntil([&] { return seen.ended() || !uploader.isUploading(); });
}

// Waits until no request of the uploader is in flight any more (the
// finished ones released): what it sent has all come back.
inline bool nothingInFlight(const GoogleDriveUploader& uploader)
{
    return waitUntil([&] { return uploader.findChildren<QNetworkReply*>().isEmpty(); });
}

}  // namespace cloudtest
