#pragma once
// The tile-set metadata of one task.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>

class MetadataService : public QObject {
    Q_OBJECT

public:
    explicit MetadataService(QObject* parent = nullptr);
};
