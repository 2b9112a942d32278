/*
 * Keeps tile bytes by path behind one mutex, with a second index from uid to paths, so that the
 * recorded tiles of one source can be dropped together.
 */
#include "preview/server/tile_cache.h"

#include <QMutexLocker>

std::optional<QByteArray> TileCache::find(const QString& path)
{
    QMutexLocker lock(&mutex_);
    const QByteArray* bytes = cache_.object(path);
    if (!bytes) return std::nullopt;
    return *bytes;
}

void TileCache::insert(const QString& path, const QByteArray& bytes)
{
    QMutexLocker lock(&mutex_);
    // Each tile costs 1, which makes the cost limit a tile count. QCache owns the new object and
    // deletes it on eviction.
    cache_.insert(path, new QByteArray(bytes), 1);
}

void TileCache::recordUid(const QString& uid, const QString& path)
{
    QMutexLocker lock(&mutex_);
    uidIndex_.insert(uid, path);
}

void TileCache::removeUid(const QString& uid)
{
    QMutexLocker lock(&mutex_);
    for (const QString& path : uidIndex_.values(uid)) cache_.remove(path);
}

void TileCache::clear()
{
    QMutexLocker lock(&mutex_);
    cache_.clear();
    uidIndex_.clear();
}
