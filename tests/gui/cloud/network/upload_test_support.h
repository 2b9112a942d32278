#pragma once
// Small helpers of the cloud network tests: a delay timer that records the
// asked waits and fires at once, a file of chosen size with varied bytes,
// and the signals of an uploader gathered in one record.

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include "cloud/network/delay_timer.h"
#include "cloud/network/google_drive_uploader.h"

namespace cloudtest {

class RecordingDelayTimer final : public DelayTimer {
public:
    void start(QObject* context, int milliseconds, std::function<void()> action) override
    {
        delays.append(milliseconds);
        QTimer::singleShot(0, context, std::move(action));
    }
    QList<int> delays;
};

// A file of `size` bytes whose content differs from chunk to chunk.
inline QString makeFile(const QTemporaryDir& folder, qint64 size, const QString& name = QStringLiteral("tiles.mbtiles"))
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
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

}  // namespace cloudtest
