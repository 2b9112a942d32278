#include "tasks/tiler_service.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include "job/tiling_job.h"
#include "tasks/tiler_thread.h"

namespace {

void logCall(const char* operation) { qInfo().nospace() << "stand-in TilerService::" << operation; }

}  // namespace

TilerService::TilerService(QObject* parent)
    : QObject(parent), job_(TilingJob::create()), thread_(new TilerThread(job_.get()))
{
}

TilerService::~TilerService()
{
    thread_->wait();
    TilingJob::destroy(job_);
    thread_->deleteLater();
}

TilingJob* TilerService::tiler() const { return job_.get(); }
TilerThread* TilerService::tilerThread() const { return thread_; }

void TilerService::init(bool) {}

QString TilerService::output() const
{
    std::string path;
    if (!job_ || job_->outputPath(&path) != 0) return QString();
    return QString::fromStdString(path);
}

QString TilerService::outputDestination() const
{
    const QString path = output();
    if (path.isEmpty()) return QString();
    const QFileInfo info(path);
    return QDir::toNativeSeparators(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

bool TilerService::vectorConversion() const { return job_ && job_->inputKind() == 2; }
int TilerService::storeType() const { return job_ ? job_->storeKind() : 0; }
int TilerService::profile() const { return job_ ? job_->profile() : 0; }
int TilerService::tilingScheme() const { return job_ ? job_->tileNaming() : 0; }

int TilerService::minGlobalZoom() const
{
    ZoomRange range;
    return job_ && job_->zoomRange(&range) == 0 ? range.min.value : 0;
}

int TilerService::maxGlobalZoom() const
{
    ZoomRange range;
    return job_ && job_->zoomRange(&range) == 0 ? range.max.value : 0;
}

bool TilerService::retina() const { return job_ && job_->scale() > 1.0; }
double TilerService::retinaScale() const { return job_ && job_->scale() > 1.0 ? job_->scale() : 2.0; }

QString TilerService::formatCompressionName() const
{
    if (!job_) return QStringLiteral("Unknown");
    const TileFormatSelection format = job_->tileFormat();
    if (format.kind >= TileFormatSelection::HybridWithExtensions) return QStringLiteral("Hybrid (PNG+JPEG)");
    const int id = format.kind == TileFormatSelection::Opaque ? format.opaqueFormat : format.transparentFormat;
    if (id == kFormatJpeg) return QStringLiteral("JPEG");
    if (id == kFormatWebp24 || id == kFormatWebp32) return QStringLiteral("WebP");
    return QStringLiteral("PNG");
}

QString TilerService::storeTypeName() const
{
    switch (storeType()) {
    case 1:
        return profile() == ProfileGearth ? tr("Folder") + QStringLiteral(" (Google Earth KML)") : tr("Folder");
    case 2: case 3: case 4: return tr("MBTiles");
    case 5: return tr("GeoPackage");
    default: return tr("Other");
    }
}

QString TilerService::tilingSrsCode() const
{
    std::string code;
    if (!job_ || job_->tilingSrsCode(&code) != 0 || code.empty()) return QStringLiteral("N/A");
    return QString::fromStdString(code);
}

void TilerService::setWasRendering(bool rendering)
{
    if (rendering == wasRendering_) return;
    wasRendering_ = rendering;
    emit wasRenderingChanged(rendering);
}

void TilerService::setThreads(int threads)
{
    if (job_) job_->setThreadCount(threads);
}

void TilerService::loadTask(const QString& path)
{
    qInfo().nospace() << "stand-in TilerService::loadTask(" << path << ")";
}

void TilerService::saveTaskAsk() { logCall("saveTaskAsk()"); }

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
