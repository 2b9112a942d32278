/*
 * Holds a path and bytes given by the caller and writes them on the thread. No lock guards these
 * members, so they must be set before the thread starts and left alone until it reports success or
 * failure.
 */
#include "file_saver_thread.h"

#include <QNetworkReply>
#include <QSaveFile>

#include "update_texts.h"

void FileSaverThread::setPath(const QString& path)
{
    path_ = path;
}

void FileSaverThread::setData(const QByteArray& data)
{
    data_ = data;
}

void FileSaverThread::setReply(QNetworkReply* reply)
{
    if (reply) data_ = reply->readAll();
}

void FileSaverThread::run()
{
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        emit saveError(updatertexts::saveFailed(path_));
        return;
    }
    if (file.write(data_) != data_.size() || !file.commit()) {
        file.cancelWriting();
        emit saveError(updatertexts::saveFailed(path_));
        return;
    }
    data_.clear();
    emit fileSaved();
}
