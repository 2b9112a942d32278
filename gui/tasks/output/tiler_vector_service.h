#pragma once
// The vector tile options of one task (compression and tile size, mirrored
// from its job) and the one way by which the layer models create and remove
// the job's output layers and links.
//
// Interface-thread object; the task is its parent and stays its task.

#include <QString>

#include "tasks/output/tiler_vector_service_interface.h"

class Task;
class TilingJob;
class VectorLayer;

class TilerVectorService : public TilerVectorServiceInterface {
    Q_OBJECT

public:
    explicit TilerVectorService(QObject* parent = nullptr);

    bool compression() const override { return compression_; }
    int tileSize() const override { return tileSize_; }

    Task* task() const { return task_; }
    // The task's job; null outside a task.
    TilingJob* job() const;

    // Re-reads the job's compression (after a preparation).
    void refreshCompression();
    // Empties the output layers and the lists of layers and attributes to add.
    void resetVectorLayers();

    // The job's new output layer, or null.
    VectorLayer* addOutputLayer(const QString& name);
    // The job's new link from the source layer into the output layer, or null.
    VectorLayer* addTarget(VectorLayer* outputLayer, VectorLayer* sourceLayer);
    void removeOutputLayer(int index);

public slots:
    void setCompression(bool compression) override;
    void setTileSize(int tileSize) override;

private:
    // Takes both values from the job (a new task file brings a new job).
    void readJob();

    Task* task_ = nullptr;
    bool compression_ = false;
    int tileSize_ = 4096;
};
