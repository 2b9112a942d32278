#pragma once
// Stands for the TilerVectorService of the task being edited while no task is
// selected: the same names for QML, neutral reads, writes that keep nothing,
// signals that are never emitted, calls that do nothing.

#include <QObject>

class DummyTilerVectorService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool compression READ compression WRITE setDummyBool NOTIFY compressionChanged)
    Q_PROPERTY(int tileSize READ tileSize WRITE setDummyInt NOTIFY tileSizeChanged)

public:
    explicit DummyTilerVectorService(QObject* parent = nullptr);

    bool compression() const { return false; }
    int tileSize() const { return 0; }

signals:
    void compressionChanged(bool);
    void tileSizeChanged(int);

public slots:
    void setDummyBool(bool) {}
    void setDummyInt(int) {}
};
