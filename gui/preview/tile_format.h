#pragma once
// One tile format offered for a tile set.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>

class TileFormat : public QObject {
    Q_OBJECT

public:
    explicit TileFormat(QObject* parent = nullptr);
};
