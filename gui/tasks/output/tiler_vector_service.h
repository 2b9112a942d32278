#pragma once
// The vector tile options of one task.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>

class TilerVectorService : public QObject {
    Q_OBJECT

public:
    explicit TilerVectorService(QObject* parent = nullptr);

    void resetVectorLayers() {}
};
