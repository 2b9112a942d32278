#include "tasks/tiler_service.h"

TilerService::TilerService(QObject* parent) : QObject(parent) {}

void TilerService::applyAppSettings() {}
void TilerService::loadAppSettings() {}
void TilerService::settingsUnsetAppLevel() {}
void TilerService::setResampling(int) {}
void TilerService::setMBTilesCompatibility(bool) {}
void TilerService::unsetOverviewsResampling() {}
void TilerService::unsetTilingScheme() {}
void TilerService::unsetSparseOutput() {}
void TilerService::unsetSrsSaveEpsg() {}
void TilerService::unsetWatermarkOpacity() {}
