#pragma once
// The output vector layers of one task.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>

class VectorLayer;

class OutputLayersService : public QObject {
    Q_OBJECT

public:
    explicit OutputLayersService(QObject* parent = nullptr);

    // Shows one output vector layer of a job read from a task file.
    virtual void loadOutputLayer(VectorLayer* layer);
};
