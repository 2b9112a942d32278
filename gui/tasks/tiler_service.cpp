#include "tasks/tiler_service.h"

#include <QDebug>

#include "job/tiling_job.h"

namespace {

void logCall(const char* operation) { qInfo().nospace() << "stand-in TilerService::" << operation; }

}  // namespace

TilerService::TilerService(QObject* parent) : QObject(parent), job_(TilingJob::create()) {}

TilerService::~TilerService() { TilingJob::destroy(job_); }

int TilerService::profile() const { return job_ ? job_->profile() : ProfileMercator; }

int TilerService::storeType() const { return job_ ? job_->storeKind() : 0; }

int TilerService::maxGlobalZoom() const
{
    ZoomRange range;
    if (!job_ || job_->zoomRange(&range) != 0 || range.max.kind != ZoomValue::Absolute) return 0;
    return range.max.value;
}

void TilerService::updateVectorConversion()
{
    const bool vector = job_ && job_->inputKind() == 2;
    if (vector == vectorConversion_) return;
    vectorConversion_ = vector;
    emit vectorConversionChanged();
}

void TilerService::applyAppSettings() { logCall("applyAppSettings()"); }
void TilerService::loadAppSettings() { logCall("loadAppSettings()"); }
void TilerService::settingsUnsetAppLevel() { logCall("settingsUnsetAppLevel()"); }

void TilerService::setResampling(int code)
{
    qInfo().nospace() << "stand-in TilerService::setResampling(" << code << ")";
}

void TilerService::setMBTilesCompatibility(bool flag)
{
    qInfo().nospace() << "stand-in TilerService::setMBTilesCompatibility(" << flag << ")";
}

void TilerService::unsetOverviewsResampling() { logCall("unsetOverviewsResampling()"); }
void TilerService::unsetTilingScheme() { logCall("unsetTilingScheme()"); }
void TilerService::unsetSparseOutput() { logCall("unsetSparseOutput()"); }
void TilerService::unsetSrsSaveEpsg() { logCall("unsetSrsSaveEpsg()"); }
void TilerService::unsetWatermarkOpacity() { logCall("unsetWatermarkOpacity()"); }
