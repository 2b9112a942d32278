#include "tasks/tiler_service.h"

void TilerService::loadAppDefaults() {}
void TilerService::loadAppSettings(bool) {}
void TilerService::applyAppSettings() {}
void TilerService::listInvalidPaths() {}
void TilerService::saveTask() {}
bool TilerService::saveTaskAsk() { return true; }
bool TilerService::loadTask(const QString&) { return false; }
void TilerService::setTaskLoaded(bool) {}
void TilerService::setSavedChangeCount(qint64) {}
void TilerService::reset() {}
void TilerService::resetFinalize() {}
void TilerService::settingsUnsetAppLevel() {}
void TilerService::setCustomWatermarkText(std::shared_ptr<const WatermarkImage>) {}
void TilerService::setCustomWatermarkImage(std::shared_ptr<const WatermarkImage>) {}
void TilerService::unsetCustomWatermark() {}
void TilerService::setWatermarkOpacity(int) {}
void TilerService::unsetWatermarkOpacity() {}
void TilerService::dropJobWatermark() {}
void TilerService::message(int, const QString&, const QString&) const {}
