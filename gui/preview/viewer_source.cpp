/*
 * Holds the identifier and file name of a tile set in the preview and signals each real change of
 * either.
 */
#include "preview/viewer_source.h"

#include <QDebug>

ViewerSource::ViewerSource(QObject* parent) : QObject(parent) {}

QString ViewerSource::uid() const { return uid_; }

QString ViewerSource::filename() const { return filename_; }

void ViewerSource::setUid(const QString& uid)
{
    // Setting the same text again emits nothing, so a two-way binding settles instead of looping.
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

QColor ViewerSource::getColor(int x, int y)
{
    qInfo() << "stand-in ViewerSource::getColor(" << x << y << ")";
    return QColor(Qt::white);
}

void ViewerSource::reopen() { qInfo() << "stand-in ViewerSource::reopen()"; }

void ViewerSource::closeDataset() { qInfo() << "stand-in ViewerSource::closeDataset()"; }
