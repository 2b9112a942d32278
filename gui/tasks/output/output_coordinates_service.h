#pragma once
// The output coordinate system and grid of one task.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>

class OutputCoordinatesService : public QObject {
    Q_OBJECT

public:
    explicit OutputCoordinatesService(QObject* parent = nullptr);
};
