#pragma once
// The rough forecasts of one task's output settings page: tile count, size in
// megabytes, rendering time in seconds and the ground resolution at the
// highest zoom (at the equator and at the latitude of the data). They follow
// the figures of the task's last preparation; a vector-conversion task keeps what it had.
// Interface thread only.

#include <QString>

#include "tasks/output/estimates_service_interface.h"

class SourceService;
class TilerService;

class EstimatesService : public EstimatesServiceInterface {
    Q_OBJECT

public:
    // Without the two services, those of the Task that is the parent.
    explicit EstimatesService(QObject* parent = nullptr, TilerService* tiler = nullptr,
                              SourceService* sources = nullptr);

    // Spelled qulonglong so that callers by name find it.
    Q_INVOKABLE qulonglong estimatedTiles() const { return estimatedTiles_; }
    double estimatedSize() const override { return estimatedSize_; }
    double estimatedTime() const override { return estimatedTime_; }
    double resolutionAtMaxZoom() const override { return resolutionAtMaxZoom_; }
    double resolutionAtMaxZoomLatitude() const override { return resolutionAtMaxZoomLatitude_; }
    bool initState() const override { return initState_; }

    // Kilobytes per tile and seconds per 1000 tiles of a tile format.
    static double sizeFactor(int tileFormat);
    static double timeFactor(int tileFormat);
    // The weight of an input by the short name of its GDAL driver.
    static double driverWeight(const QString& driver);
    // Seconds for `tiles` tiles at a time factor, a mean input weight and a
    // thread count.
    static double timeFor(double tiles, double factor, double meanWeight, int threads);

public slots:
    void setInitState(bool state) override;

private:
    void updateEstimates();
    double estimateTime() const;
    double tileCount() const;
    void updateSize(double tiles);
    void updateResolution();

    TilerService* tiler_ = nullptr;
    SourceService* sources_ = nullptr;
    quint64 estimatedTiles_ = 0;
    double estimatedSize_ = 0.0;
    double estimatedTime_ = 0.0;
    double resolutionAtMaxZoom_ = 0.0;
    double resolutionAtMaxZoomLatitude_ = 0.0;
    bool initState_ = true;
};
