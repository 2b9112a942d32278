#pragma once
// Stands for the TilerVectorService of the task being edited while no task is
// selected: the pages' view of it, with neutral reads, writes that keep
// nothing and signals that are never emitted.

#include "tasks/output/tiler_vector_service_interface.h"

class DummyTilerVectorService : public TilerVectorServiceInterface {
    Q_OBJECT

public:
    explicit DummyTilerVectorService(QObject* parent = nullptr);

    bool compression() const override { return false; }
    int tileSize() const override { return 0; }

public slots:
    void setCompression(bool) override {}
    void setTileSize(int) override {}
};
