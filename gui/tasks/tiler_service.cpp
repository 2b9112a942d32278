#include "tasks/tiler_service.h"

#include <QDebug>

#include "job/tiling_job.h"

namespace {

void logCall(const char* operation) { qInfo().nospace() << "stand-in TilerService::" << operation; }

}  // namespace

TilerService::TilerService(QObject* parent) : QObject(parent) {}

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

void TilerService::setVisibilityOrder(int, int) { logCall("setVisibilityOrder()"); }
void TilerService::unsetExplicitProfile() { logCall("unsetExplicitProfile()"); }
void TilerService::unsetExplicitStoreType() { logCall("unsetExplicitStoreType()"); }
void TilerService::unsetGlobalZoom() { logCall("unsetGlobalZoom()"); }
void TilerService::setOutputDestination(const QString&) { logCall("setOutputDestination()"); }
TilingJob* TilerService::tiler() const { return nullptr; }
// The stand-in keeps no job.
void TilerService::setTiler(TilingJob* tiler) { delete tiler; }
void TilerService::init(bool) { logCall("init()"); }
void TilerService::resetFinalize() { logCall("resetFinalize()"); }
void TilerService::listInvalidPaths() { logCall("listInvalidPaths()"); }
void TilerService::setTaskLoaded(bool) {}
void TilerService::setSavedChangeCount(qint64) {}
