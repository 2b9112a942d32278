#include "preview/viewer_source.h"

ViewerSource::ViewerSource(QObject* parent) : QObject(parent) {}

QString ViewerSource::uid() const { return uid_; }

QString ViewerSource::filename() const { return filename_; }

void ViewerSource::setUid(const QString& uid)
{
    if (uid == uid_) return;
    uid_ = uid;
    emit uidChanged(uid_);
}

void ViewerSource::setFilename(const QString& filename)
{
    if (filename == filename_) return;
    filename_ = filename;
    emit filenameChanged(filename_);
}
