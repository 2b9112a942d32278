/*
 * Forecasts output size, rendering time and ground resolution from the planned tile count and
 * fixed factors per tile format. A changed tile format, tiling model or input list leads to
 * updateEstimates(), which works out the figures anew, stores them in members and signals those
 * that differ. Size depends on the count, the format and the retina scale, while time also takes
 * in the mean weight of the inputs and the thread count. The init flag runs apart from this: a
 * project change raises it, and a recalculation leaves it alone.
 */
#include "tasks/output/estimates_service.h"

#include <cmath>

#include "app/registry/service_manager.h"
#include "job/inputs/input.h"
#include "job/tiling_job.h"
#include "sources/inputs/list/source_service.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"
#include "tasks/tiler_service.h"

namespace {

struct FormatFactors {
    double kilobytesPerTile;
    double secondsPer1000Tiles;
};

FormatFactors factorsOf(int tileFormat)
{
    switch (tileFormat) {
    case TilerService::FormatPNG8A: return {4.5, 53.671904};
    case TilerService::FormatPNG8QA: return {30.0, 53.671904};
    case TilerService::FormatPNG32: return {65.5, 55.792};
    case TilerService::FormatJPEG: return {12.5, 23.43264};
    case TilerService::FormatPNG24: return {61.3, 24.883232};
    case TilerService::FormatHYBRID: return {13.2, 24.604272};
    case TilerService::FormatWEBP24:
    case TilerService::FormatWEBP32: return {10.7, 29.513968};
    default: return {4.5, 55.792};  // PNG8, PNG8Q and anything else
    }
}

// A not-a-number value differs from everything, itself included.
bool differs(double a, double b) { return std::isnan(a) || std::isnan(b) || a != b; }

}  // namespace

EstimatesService::EstimatesService(QObject* parent, TilerService* tiler, SourceService* sources)
    : EstimatesServiceInterface(parent), tiler_(tiler), sources_(sources)
{
    // A service passed in wins; the parent task only fills in one that was left out. Without a
    // tiler service no figure is worked out and the zeros stay.
    if (auto* task = qobject_cast<Task*>(parent)) {
        if (!tiler_) tiler_ = task->tiler();
        if (!sources_) sources_ = task->sources();
    }
    if (tiler_) {
        connect(tiler_, &TilerService::tileFormatChanged, this, &EstimatesService::updateEstimates);
        connect(tiler_, &TilerService::modelChanged, this, &EstimatesService::updateEstimates);
        connect(tiler_, &TilerService::projectChanged, this, [this] { setInitState(true); }, Qt::DirectConnection);
    }
    if (sources_) connect(sources_, &SourceService::rowsChanged, this, &EstimatesService::updateEstimates);
}

double EstimatesService::sizeFactor(int tileFormat) { return factorsOf(tileFormat).kilobytesPerTile; }
double EstimatesService::timeFactor(int tileFormat) { return factorsOf(tileFormat).secondsPer1000Tiles; }

// An unlisted or empty name weighs 1.0, the same as GTiff.
double EstimatesService::driverWeight(const QString& driver)
{
    static const QHash<QString, double> weights{{QStringLiteral("PDF"), 2.0},    {QStringLiteral("PNG"), 1.01},
                                                {QStringLiteral("GTiff"), 1.0},  {QStringLiteral("JPEG"), 0.913},
                                                {QStringLiteral("JP2KAK"), 1.583}, {QStringLiteral("ECW"), 1.009}};
    return weights.value(driver, 1.0);
}

// Each further thread multiplies the time by exp(-0.3), about 0.74. For 1000 PNG32 tiles of weight
// 1.0 that gives 55.792 * 1.17, about 65.3 seconds, at 0 threads and about 19.7 at 4.
double EstimatesService::timeFor(double tiles, double factor, double meanWeight, int threads)
{
    return tiles / 1000.0 * (factor * meanWeight * std::exp(-0.3 * threads) * 1.17);
}

void EstimatesService::setInitState(bool state)
{
    if (state == initState_) return;
    initState_ = state;
    emit initStateChanged(state);
}

double EstimatesService::tileCount() const { return tiler_ ? tiler_->plannedTileCount() : 0.0; }

void EstimatesService::updateEstimates()
{
    if (!tiler_ || tiler_->vectorConversion()) return;
    const double tiles = tileCount();
    updateSize(tiles);
    const double time = estimateTime();
    if (differs(time, estimatedTime_)) {
        estimatedTime_ = time;
        emit estimatedTimeChanged(time);
    }
    updateResolution();
    // The fraction is dropped before the comparison, so a count going from 12.2 to 12.9 sends no
    // signal.
    const auto whole = static_cast<quint64>(tiles);
    if (whole != estimatedTiles_) {
        estimatedTiles_ = whole;
        emit estimatedTilesChanged(whole);
    }
}

void EstimatesService::updateSize(double tiles)
{
    double factor = sizeFactor(tiler_->tileFormat());
    // A retina scale of 1 doubles the kilobytes per tile, a scale of 2 quadruples them.
    if (tiler_->retina()) factor *= std::pow(2.0, tiler_->retinaScale());
    // The constant is 1/1024, from kilobytes to megabytes: 1024 JPEG tiles of 12.5 KB give 12.5
    // MB.
    const double size = factor * tiles * 0.0009765625;
    if (!differs(size, estimatedSize_)) return;
    estimatedSize_ = size;
    emit estimatedSizeChanged(size);
}

// The latitude value follows the inputs too: when only they change, both
// values are announced although the resolution itself stayed.
void EstimatesService::updateResolution()
{
    if (!tiler_->tiler()) return;
    const double resolution = tiler_->resolutionAtZoom(tiler_->maxGlobalZoom());
    const double latitude = sources_ ? sources_->sourcesCenter().y() : 0.0;
    // Ground distance shrinks with the cosine of the latitude: at 60 degrees about half the
    // equator's value is left. Without a source service the latitude is 0 and both values are
    // equal.
    const double atLatitude = std::cos(latitude * 3.14 / 180.0) * resolution;
    if (!differs(resolution, resolutionAtMaxZoom_) && !differs(atLatitude, resolutionAtMaxZoomLatitude_)) return;
    resolutionAtMaxZoom_ = resolution;
    resolutionAtMaxZoomLatitude_ = atLatitude;
    emit resolutionAtMaxZoomChanged(resolution);
    // The signal carries whole units only, so 0.6 arrives as 0; the property gives the full value.
    emit resolutionAtMaxZoomLatitudeChanged(static_cast<int>(atLatitude));
}

// The driver names were recorded when the inputs were opened: opening a
// file here would wait on the window's thread for whatever its read waits on.
// Without inputs there is nothing to render: 0 seconds.
double EstimatesService::estimateTime() const
{
    const int inputs = sources_ ? sources_->rowCount() : 0;
    if (inputs == 0) return 0.0;
    double weights = 0.0;
    for (int row = 0; row < inputs; ++row) {
        const Source* source = sources_->getSource(row);
        const Input* input = source ? source->input() : nullptr;
        // A vector input weighs as an unknown raster format.
        const bool raster = input && !input->isVector();
        weights += driverWeight(raster ? QString::fromStdString(input->driverName()) : QString());
    }
    const TasksService* tasks = ServiceManager::instance()->get<TasksService>();
    // With 0 threads the exponential in timeFor() is 1, so no speed-up is assumed.
    const int threads = tasks ? tasks->threads() : 0;
    // The mean keeps the time from growing with the mere number of inputs: a PDF and a GTiff give
    // (2.0 + 1.0) / 2 = 1.5.
    return timeFor(tileCount(), timeFactor(tiler_->tileFormat()), weights / inputs, threads);
}
