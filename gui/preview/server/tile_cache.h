#pragma once
// The "gdal" scheme's memory of recent tiles: at most 5000, the least
// recently used going first, keyed by address path, with the paths read for
// each uid. Every use is serialised; bytes are copied out under the lock.

#include <QByteArray>
#include <QCache>
#include <QMultiMap>
#include <QMutex>
#include <QString>

#include <optional>

class TileCache {
public:
    static constexpr int maxTiles = 5000;

    TileCache() { cache_.setMaxCost(maxTiles); }

    std::optional<QByteArray> find(const QString& path);
    void insert(const QString& path, const QByteArray& bytes);
    void recordUid(const QString& uid, const QString& path);
    // Forgets the tiles of a uid; its index entries stay.
    void removeUid(const QString& uid);
    void clear();

private:
    QMutex mutex_;
    QCache<QString, QByteArray> cache_;
    QMultiMap<QString, QString> uidIndex_;
};
