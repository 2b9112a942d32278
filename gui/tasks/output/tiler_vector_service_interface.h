#pragma once
// What the pages see of a task's vector tile options: compression and tile
// size. The TilerVectorService gives it for the task being edited; a
// placeholder gives it while no task is selected.

#include <QObject>

class TilerVectorServiceInterface : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool compression READ compression WRITE setCompression NOTIFY compressionChanged)
    Q_PROPERTY(int tileSize READ tileSize WRITE setTileSize NOTIFY tileSizeChanged)

public:
    using QObject::QObject;

    virtual bool compression() const = 0;
    virtual int tileSize() const = 0;

public slots:
    virtual void setCompression(bool compression) = 0;
    virtual void setTileSize(int tileSize) = 0;

signals:
    void compressionChanged(bool compression);
    void tileSizeChanged(int tileSize);
};
