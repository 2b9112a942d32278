#include "tasks/task_report.h"

#include <cmath>

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

#include "app/framework/rich_text.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "cloud/cloud_push_service.h"
#include "job/format_options.h"
#include "job/tasks/task_file.h"
#include "job/tiling_job.h"
#include "render/store/tile_naming.h"
#include "sources/inputs/source/source.h"
#include "tasks/render_service.h"
#include "tasks/task.h"

namespace {

template <class T>
T propertyOr(const QObject* object, const char* name, T fallback)
{
    if (!object) return fallback;
    const QVariant value = object->property(name);
    return value.isValid() && value.canConvert<T>() ? value.value<T>() : fallback;
}

// An invokable method without arguments, or the fallback when the object
// offers none of that name.
template <class T>
T invokeOr(QObject* object, const char* name, T fallback)
{
    if (!object) return fallback;
    const QMetaObject* meta = object->metaObject();
    if (meta->indexOfMethod(QByteArray(name) + "()") < 0) return fallback;
    T result = fallback;
    QMetaObject::invokeMethod(object, name, Qt::DirectConnection,
                              QReturnArgument<T>(QMetaType::fromType<T>().name(), result));
    return result;
}

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

QString joinLines(const QStringList& lines) { return lines.join(QStringLiteral("<br>")); }

// Paths of a merge's inputs: the role "path" of its list, when it is a list.
QStringList mergeInputPaths(QObject* merger)
{
    QStringList paths;
    const auto* model = qobject_cast<const QAbstractItemModel*>(merger);
    if (!model) return paths;
    constexpr int kPathRole = 261;
    for (int row = 0; row < model->rowCount(); ++row)
        paths.append(QFileInfo(model->index(row, 0).data(kPathRole).toString()).absoluteFilePath());
    return paths;
}

QString mergeOutputPath(QObject* merger)
{
    const QString name = propertyOr<QString>(merger, "outputFilename", QString());
    if (name.isEmpty()) return QString();
    const QString folder = invokeOr<QString>(merger, "outputDestination", QString());
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

QString fixedTwo(double value) { return QString::number(value, 'f', 2); }

}  // namespace

int TaskReport::inputCount() const
{
    switch (task_.workflow()) {
    case Task::Rendering: {
        // The list shows the job's inputs, one row each.
        const TilingJob* job = task_.tiler()->job();
        return job ? job->inputCount() : 0;
    }
    case Task::Merging: return propertyOr<int>(task_.merger(), "rows", 0);
    case Task::Uploading: return 1;
    default: return 0;
    }
}

QString TaskReport::inputSizeText() const
{
    SourceService* sources = task_.sources();
    switch (task_.workflow()) {
    case Task::Rendering: return sources->totalHumanFilesize();
    case Task::Merging: {
        qint64 bytes = 0;
        for (const QString& path : mergeInputPaths(task_.merger())) bytes += QFileInfo(path).size();
        return sources->formatHumanFilesize(bytes);
    }
    case Task::Uploading:
        return sources->formatHumanFilesize(
            propertyOr<qint64>(static_cast<QObject*>(sources->outputFile()), "fileSize", 0));
    default: return QString();
    }
}

QString TaskReport::inputSection() const
{
    return joinLines({Task::tr("- number of input files: %1").arg(inputCount()),
                      Task::tr("- total size of input files: %1").arg(inputSizeText())});
}

QString TaskReport::taskTypeSection() const
{
    switch (task_.workflow()) {
    case Task::Rendering: {
        QString line = Task::tr("- %1 tiles")
                           .arg(task_.tiler()->vectorConversion() ? QStringLiteral("vector")
                                                                  : QStringLiteral("raster"));
        if (task_.uploadPending()) line += QStringLiteral(" with upload");
        return line;
    }
    case Task::Merging: return QStringLiteral("- merging");
    case Task::Uploading: return QStringLiteral("- uploading");
    default: return QString();
    }
}

QString TaskReport::outputSettingsSection() const
{
    const TilerService* tiler = task_.tiler();
    QString compression = tiler->formatCompressionName();
    if (tiler->vectorConversion())
        compression = propertyOr<bool>(task_.tilerVectorService(), "compression", false)
                          ? QStringLiteral("pbf-gzip")
                          : QStringLiteral("pbf");
    const QString retina = tiler->retina()
                               ? QStringLiteral("yes (scale %1)").arg(fixedTwo(tiler->retinaScale()))
                               : QStringLiteral("no");
    return joinLines({Task::tr("- output format: %1").arg(tiler->storeTypeName()),
                      Task::tr("- output coordinate system: %1").arg(tiler->tilingSrsCode()),
                      Task::tr("- output tile format (compression): %1").arg(compression),
                      Task::tr("- global zoom levels: %1 - %2")
                          .arg(tiler->minGlobalZoom())
                          .arg(tiler->maxGlobalZoom()),
                      Task::tr("- retina scale: %1").arg(retina)});
}

QStringList TaskReport::inputPaths() const
{
    switch (task_.workflow()) {
    case Task::Rendering: {
        // The job keeps its inputs oldest first; the list shows the newest first.
        QStringList paths;
        const TilingJob* job = task_.tiler()->job();
        for (int index = job ? job->inputCount() - 1 : -1; index >= 0; --index)
            paths.append(QFileInfo(QString::fromStdString(job->input(index)->path())).absoluteFilePath());
        return paths;
    }
    case Task::Merging: return mergeInputPaths(task_.merger());
    case Task::Uploading: return {outputFilePath()};
    default: return {QString()};
    }
}

QString TaskReport::inputFilesSection() const
{
    QStringList lines;
    for (const QString& path : inputPaths()) lines.append(plainToRichText(path));
    return joinLines(lines);
}

QString TaskReport::processedFileName() const
{
    switch (task_.workflow()) {
    case Task::Rendering: return fileNameOf(task_.tiler()->output());
    case Task::Merging: return propertyOr<QString>(task_.merger(), "outputFilename", QString());
    default: return QString();
    }
}

QString TaskReport::cloudTypeName() const
{
    const CloudPushService* push = ServiceManager::instance()->get<CloudPushService>();
    return push ? push->cloudTypeName(task_.cloud()) : QString();
}

QString TaskReport::fillSection(int section, const QString& text) const
{
    QString filled = text;
    if (section == Task::SectionProcessingStatus) {
        filled.replace(QStringLiteral("<start_time>"), task_.processingStart());
        filled.replace(QStringLiteral("<end_time>"), task_.processingEnd());
        if (task_.workflow() == Task::Rendering || task_.workflow() == Task::Merging)
            filled.replace(QStringLiteral("<output_filename>"), plainToRichText(processedFileName()));
    } else if (section == Task::SectionUploadStatus) {
        filled.replace(QStringLiteral("<cloud_type>"), plainToRichText(cloudTypeName()));
        filled.replace(QStringLiteral("<start_time>"), task_.uploadingStart());
        filled.replace(QStringLiteral("<end_time>"), task_.uploadingEnd());
        filled.replace(QStringLiteral("<output_filename>"), plainToRichText(fileNameOf(task_.uploadOutputFile())));
    }
    return filled;
}

QString TaskReport::outputFilePath() const
{
    switch (task_.workflow()) {
    case Task::Rendering: return task_.tiler()->output();
    case Task::Merging: return mergeOutputPath(task_.merger());
    case Task::Uploading: {
        const auto* source = static_cast<const QObject*>(task_.sources()->outputFile());
        const QFileInfo info = propertyOr<QFileInfo>(source, "fileInfo", QFileInfo());
        return info.filePath().isEmpty() ? QString() : info.canonicalFilePath();
    }
    default: return QString();
    }
}

QString TaskReport::uploadSourceBasename() const
{
    const auto* source = static_cast<const QObject*>(task_.sources()->outputFile());
    return propertyOr<QString>(source, "basename", QString());
}

QString TaskReport::uploadOption(bool allowed) const
{
    return allowed && task_.uploadPending() ? cloudTypeName() : QStringLiteral("none");
}

QVariantMap TaskReport::analyticsParams() const
{
    QVariantMap params;
    switch (task_.workflow()) {
    case Task::Uploading:
    case Task::Merging:
        if (task_.workflow() == Task::Merging)
            params[QStringLiteral("file_format")] = invokeOr<QString>(task_.merger(), "inputFormats", QString());
        params[QStringLiteral("georeferencing")] = false;
        params[QStringLiteral("tiling_scheme")] = QStringLiteral("none");
        params[QStringLiteral("output_coordinates")] = QStringLiteral("none");
        params[QStringLiteral("watermark")] = QStringLiteral("none");
        params[QStringLiteral("upload_option")] =
            task_.workflow() == Task::Uploading ? cloudTypeName() : uploadOption(true);
        break;
    case Task::Rendering: addRenderParams(params); break;
    default: break;
    }
    return params;
}

void TaskReport::addRenderParams(QVariantMap& params) const
{
    const TilerService* tiler = task_.tiler();
    const TilingJob* job = tiler->job();
    const bool vector = tiler->vectorConversion();
    params[QStringLiteral("georeferencing")] = vector ? false : task_.georeferencerUsed();
    std::string naming;
    tileNamingName(tiler->tilingScheme(), &naming);
    params[QStringLiteral("tiling_scheme")] = QString::fromStdString(naming);
    std::string profile;
    if (job) TilingProfile::toArguments(profile, *job);
    params[QStringLiteral("output_coordinates")] =
        QStringLiteral("profile-") +
        QString::fromStdString(profile).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char('\n'));
    QString watermark = QStringLiteral("none");
    if (!vector) {
        const SettingsService* settings = ServiceManager::instance()->get<SettingsService>();
        const int use = settings ? settings->useWatermark() : 0;
        watermark = use == 1 ? QStringLiteral("image") : use == 2 ? QStringLiteral("text") : watermark;
    }
    params[QStringLiteral("watermark")] = watermark;
    params[QStringLiteral("upload_option")] = uploadOption(tiler->storeType() != 1);
    const int store = tiler->storeType();
    params[QStringLiteral("output_format")] =
        store == 1 ? QStringLiteral("folder") : store == 5 ? QStringLiteral("gpkg") : QStringLiteral("mbtiles");
    if (vector) {
        params[QStringLiteral("tile_size")] = propertyOr<int>(task_.tilerVectorService(), "tileSize", 0);
        params[QStringLiteral("tile_format")] =
            propertyOr<bool>(task_.tilerVectorService(), "compression", false) ? QStringLiteral("pbf-gzip")
                                                                              : QStringLiteral("pbf");
        return;
    }
    if (tiler->retina()) params[QStringLiteral("retina_scale")] = fixedTwo(tiler->retinaScale());
    if (job) {
        const TileSize size = job->tileSize();
        const double scale = job->scale();
        params[QStringLiteral("tile_size")] = QStringLiteral("%1x%2")
                                                  .arg(static_cast<int>(size.width * scale))
                                                  .arg(static_cast<int>(size.height * scale));
        params[QStringLiteral("tile_format")] =
            QString::fromStdString(tileFormatName(job->tileFormat())).replace(QLatin1Char(' '), QLatin1Char('_'));
    }
}

QVariantMap TaskReport::analyticsMetrics() const
{
    QVariantMap metrics;
    switch (task_.workflow()) {
    case Task::Uploading: {
        const qint64 bytes = QFileInfo(task_.uploadOutputFile()).size();
        metrics[QStringLiteral("input_mb")] = static_cast<int>(std::ceil(bytes / 1024.0 / 1024.0));
        break;
    }
    case Task::Merging:
        metrics[QStringLiteral("input_mb")] = invokeOr<int>(task_.merger(), "totalSizeMB", 0);
        metrics[QStringLiteral("input_files")] = propertyOr<int>(task_.merger(), "rows", 0);
        break;
    case Task::Rendering: addRenderMetrics(metrics); break;
    default: break;
    }
    return metrics;
}

void TaskReport::addRenderMetrics(QVariantMap& metrics) const
{
    const TilingJob* job = task_.tiler()->job();
    if (task_.tiler()->vectorConversion()) {
        QObject* layers = task_.outputLayers();
        const auto* model = qobject_cast<const QAbstractItemModel*>(layers);
        metrics[QStringLiteral("vector_layers")] = model ? model->rowCount() : 0;
        metrics[QStringLiteral("vector_attributes")] = invokeOr<int>(layers, "totalAttributesCount", 0);
        return;
    }
    metrics[QStringLiteral("input_mb")] = task_.sources()->totalSizeMB();
    metrics[QStringLiteral("input_files")] = job ? job->inputCount() : 0;
    QObject* estimates = task_.estimates();
    metrics[QStringLiteral("estimate_time")] = propertyOr<double>(estimates, "estimatedTime", 0.0);
    metrics[QStringLiteral("estimate_tiles")] = invokeOr<quint64>(estimates, "estimatedTiles", 0);
    metrics[QStringLiteral("estimate_size")] = propertyOr<double>(estimates, "estimatedSize", 0.0);
    double kilopixels = 0.0;
    for (int index = 0; job && index < job->inputCount(); ++index) {
        const Input* input = job->input(index);
        kilopixels += static_cast<double>(input->width()) * input->height() / 1000.0;
    }
    metrics[QStringLiteral("input_mpx")] = kilopixels / 1000.0;
}

QVariantMap TaskReport::analyticsResult(bool appQuit) const
{
    QVariantMap result;
    result[QStringLiteral("result_status")] =
        appQuit ? QStringLiteral("App closed") : Task::statusAnalyticsText(task_.status());
    if (task_.workflow() == Task::Rendering) {
        const RenderService* render = ServiceManager::instance()->get<RenderService>();
        result[QStringLiteral("render_time")] = render ? render->elapsedSeconds() : qint64(-1);
        result[QStringLiteral("render_tiles")] = render ? render->renderedTiles(true) : quint64(0);
        result[QStringLiteral("render_size")] = render ? render->renderedSizeMB(true) : 0.0;
    }
    return result;
}
