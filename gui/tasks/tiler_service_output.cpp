#include "tasks/tiler_service.h"

bool TilerService::setOutputFile() { return false; }
void TilerService::setOutput(const QString&) {}
void TilerService::setOutputDestination(const QString&) {}
void TilerService::setOutputIndex(const QString&) {}
bool TilerService::setTileSize(const QSize&) { return false; }
void TilerService::unsetExplicitTileSize() {}
bool TilerService::setTilingBox(const QString&) { return false; }
void TilerService::unsetExplicitTilingBox() {}
bool TilerService::setTilingResolution(int, int, const QString&) { return false; }
void TilerService::unsetExplicitTilingResolution() {}
void TilerService::setTilingCentered(bool) {}
void TilerService::unsetExplicitTilingCentered() {}
bool TilerService::setTilingWktEpsg(const QString&) { return false; }
void TilerService::unsetExplicitTilingWkt() {}
QString TilerService::tilingBoxText() const { return {}; }
bool TilerService::tilingCentered() const { return false; }
QString TilerService::tilingSrsCode() const { return {}; }
QString TilerService::tilingSrsWkt() const { return {}; }
TilingResolution TilerService::tilingResolution() const { return {}; }
QString TilerService::chooseOutputPath() { return {}; }
bool TilerService::createOutputFolder(QString*) { return false; }
QString TilerService::proposedBaseName() const { return {}; }
