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
    // Takes a source layer out of every output layer that reads it.
    virtual void removeSourceLayer(VectorLayer* layer);
};
