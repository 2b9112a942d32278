#pragma once
// Stands for the EstimatesService of the task being edited while no task is
// selected: the pages' view of it, with neutral reads, writes that keep
// nothing and signals that are never emitted.

#include "tasks/output/estimates_service_interface.h"

class DummyEstimatesService : public EstimatesServiceInterface {
    Q_OBJECT

public:
    explicit DummyEstimatesService(QObject* parent = nullptr);

    double estimatedSize() const override { return 0.0; }
    double estimatedTime() const override { return 0.0; }
    double resolutionAtMaxZoom() const override { return 0.0; }
    double resolutionAtMaxZoomLatitude() const override { return 0.0; }
    bool initState() const override { return false; }

public slots:
    void setInitState(bool) override {}
};
