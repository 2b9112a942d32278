/*
 * Turns the present state of a task into report text, usage-event maps and an output path,
 * choosing by workflow which service to ask. Nothing is kept between calls, so an answer reflects
 * the task as it stands at that moment. The report sections are rich text, and for that reason
 * file paths, file names and cloud names are escaped with plainToRichText() on their way in.
 * Services taken from the registry may be absent; a neutral value then stands in for theirs.
 */
#include "tasks/task_report.h"

#include <cmath>

#include <QDir>
#include <QFileInfo>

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

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

QString joinLines(const QStringList& lines) { return lines.join(QStringLiteral("<br>")); }

// Paths of a merge's inputs: the role "path" of its list.
QStringList mergeInputPaths(const MergeTilesService* merger)
{
    QStringList paths;
    // Goes through the model in row order, so the report lists the inputs as the page shows them.
    // A relative path is completed from the current directory, without resolving links.
    for (int row = 0; row < merger->rowCount(); ++row)
        paths.append(QFileInfo(merger->index(row, 0).data(MergeTilesService::PathRole).toString()).absoluteFilePath());
    return paths;
}

// The folder "/out" and the name "a.mbtiles" give "/out/a.mbtiles". Without a folder the bare name
// comes back, and without a name the result is empty, which callers take as no output.
QString mergeOutputPath(const MergeTilesService* merger)
{
    const QString name = merger->outputFilename();
    if (name.isEmpty()) return QString();
    const QString folder = merger->outputDestination();
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

// Writes 2 as "2.00". QString::number() ignores the user's locale, so the decimal sign is a point
// everywhere.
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
    case Task::Merging: return task_.merger()->rows();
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
        // QFileInfo gives size 0 for a file that doesn't exist, so an input deleted since it was
        // added lowers the sum without an error.
        for (const QString& path : mergeInputPaths(task_.merger())) bytes += QFileInfo(path).size();
        return sources->formatHumanFilesize(bytes);
    }
    case Task::Uploading:
        return sources->formatHumanFilesize(sources->outputFile() ? sources->outputFile()->fileSize() : 0);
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
    // For vector output the tiler's raster format name doesn't apply; the name follows the vector
    // service's compression switch instead.
    if (tiler->vectorConversion())
        compression = task_.tilerVectorService()->compression() ? QStringLiteral("pbf-gzip") : QStringLiteral("pbf");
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
        // With three inputs the loop visits 2, 1 and 0. Without a job it starts at -1 and ends at
        // once, leaving the list empty.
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
    case Task::Merging: return task_.merger()->outputFilename();
    default: return QString();
    }
}

QString TaskReport::cloudTypeName() const
{
    const CloudPushService* push = ServiceManager::instance()->get<CloudPushService>();
    return push ? push->cloudTypeName(task_.cloud()) : QString();
}

// The two status sections use the same placeholders for different values: processing times and the
// written file in one, upload times and the sent file in the other. Text for another section comes
// back unchanged.
QString TaskReport::fillSection(int section, const QString& text) const
{
    QString filled = text;
    if (section == Task::SectionProcessingStatus) {
        // The times are copied into the text now, so the end stamp has to be set before the
        // section is stored; a later change doesn't reach the stored report.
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

// A render or merge may not have written its file yet, so its path is returned without being
// resolved. An upload sends an existing file, whose path is resolved through links;
// canonicalFilePath() gives an empty string if that file is gone.
QString TaskReport::outputFilePath() const
{
    switch (task_.workflow()) {
    case Task::Rendering: return task_.tiler()->output();
    case Task::Merging: return mergeOutputPath(task_.merger());
    case Task::Uploading: {
        const Source* source = task_.sources()->outputFile();
        const QFileInfo info = source ? source->fileInfo() : QFileInfo();
        return info.filePath().isEmpty() ? QString() : info.canonicalFilePath();
    }
    default: return QString();
    }
}

QString TaskReport::uploadSourceBasename() const
{
    const Source* source = task_.sources()->outputFile();
    return source ? source->basename() : QString();
}

// Allowed is the caller's say on whether this output can be uploaded at all. When it is false, the
// answer is "none" even if the task has an upload pending.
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
        // Merges and uploads share the fixed values below, since neither of them tiles anything;
        // just the merge has input formats to name.
        if (task_.workflow() == Task::Merging)
            params[QStringLiteral("file_format")] = task_.merger()->inputFormats();
        params[QStringLiteral("georeferencing")] = false;
        params[QStringLiteral("tiling_scheme")] = QStringLiteral("none");
        params[QStringLiteral("output_coordinates")] = QStringLiteral("none");
        params[QStringLiteral("watermark")] = QStringLiteral("none");
        // An upload task has a destination by its nature, so the pending flag isn't asked. For a
        // merge the upload is optional and the flag decides.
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
    // Without a job the profile stays empty and the value below is just "profile-".
    if (job) TilingProfile::toArguments(profile, *job);
    // Spaces become hyphens first and line ends are dropped after that, so a profile "a b"
    // followed by a line end gives "profile-a-b", a single word for the event.
    params[QStringLiteral("output_coordinates")] =
        QStringLiteral("profile-") +
        QString::fromStdString(profile).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char('\n'));
    QString watermark = QStringLiteral("none");
    if (!vector) {
        // The watermark setting is read for raster output alone; a vector render reports "none"
        // whatever the setting says. A missing settings service counts as 0, which is "none" too.
        const SettingsService* settings = ServiceManager::instance()->get<SettingsService>();
        const int use = settings ? settings->useWatermark() : 0;
        watermark = use == 1 ? QStringLiteral("image") : use == 2 ? QStringLiteral("text") : watermark;
    }
    params[QStringLiteral("watermark")] = watermark;
    // Store type 1, the folder output, is reported without an upload even when one is pending.
    params[QStringLiteral("upload_option")] = uploadOption(tiler->storeType() != 1);
    const int store = tiler->storeType();
    params[QStringLiteral("output_format")] =
        store == 1 ? QStringLiteral("folder") : store == 5 ? QStringLiteral("gpkg") : QStringLiteral("mbtiles");
    // Vector output ends here: it has no retina scale or raster format, and its tile size is the
    // vector service's own value instead of the width and height text built below.
    if (vector) {
        const TilerVectorService* vectorTiles = task_.tilerVectorService();
        params[QStringLiteral("tile_size")] = vectorTiles->tileSize();
        params[QStringLiteral("tile_format")] =
            vectorTiles->compression() ? QStringLiteral("pbf-gzip") : QStringLiteral("pbf");
        return;
    }
    if (tiler->retina()) params[QStringLiteral("retina_scale")] = fixedTwo(tiler->retinaScale());
    if (job) {
        // The size reported is that of the scaled tile: 256 by 256 at scale 2 gives "512x512". The
        // cast drops fractions, so 255 at scale 1.5, which is 382.5, gives 382.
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
        // Rounded up to whole megabytes of 1024 x 1024 bytes: 1,572,864 bytes are 1.5 and count as
        // 2, and a single byte counts as 1. A missing file has size 0 and gives 0.
        metrics[QStringLiteral("input_mb")] = static_cast<int>(std::ceil(bytes / 1024.0 / 1024.0));
        break;
    }
    case Task::Merging:
        metrics[QStringLiteral("input_mb")] = task_.merger()->totalSizeMB();
        metrics[QStringLiteral("input_files")] = task_.merger()->rows();
        break;
    case Task::Rendering: addRenderMetrics(metrics); break;
    default: break;
    }
    return metrics;
}

void TaskReport::addRenderMetrics(QVariantMap& metrics) const
{
    const TilingJob* job = task_.tiler()->job();
    // A vector render is measured by its output layers and attributes. It returns before the pixel
    // counts and estimates, which are raster figures.
    if (task_.tiler()->vectorConversion()) {
        const OutputLayersService* layers = task_.outputLayers();
        metrics[QStringLiteral("vector_layers")] = layers ? layers->rowCount() : 0;
        metrics[QStringLiteral("vector_attributes")] = layers ? layers->totalAttributesCount() : 0;
        return;
    }
    metrics[QStringLiteral("input_mb")] = task_.sources()->totalSizeMB();
    metrics[QStringLiteral("input_files")] = job ? job->inputCount() : 0;
    const EstimatesService* estimates = task_.estimates();
    metrics[QStringLiteral("estimate_time")] = estimates->estimatedTime();
    metrics[QStringLiteral("estimate_tiles")] = estimates->estimatedTiles();
    metrics[QStringLiteral("estimate_size")] = estimates->estimatedSize();
    double kilopixels = 0.0;
    for (int index = 0; job && index < job->inputCount(); ++index) {
        const Input* input = job->input(index);
        // The width becomes a double before the multiplication, so a very large image can't
        // overflow int. An input of 10000 by 5000 adds 50,000 kilopixels, which is 50 in the final
        // value.
        kilopixels += static_cast<double>(input->width()) * input->height() / 1000.0;
    }
    metrics[QStringLiteral("input_mpx")] = kilopixels / 1000.0;
}

QVariantMap TaskReport::analyticsResult(bool appQuit) const
{
    QVariantMap result;
    // A task cut off by the application closing is reported as such, because its own status would
    // say cancelled or failed.
    result[QStringLiteral("result_status")] =
        appQuit ? QStringLiteral("App closed") : Task::statusAnalyticsText(task_.status());
    if (task_.workflow() == Task::Rendering) {
        const RenderService* render = ServiceManager::instance()->get<RenderService>();
        // A time of -1 tells a missing render service from a render that took less than a second.
        result[QStringLiteral("render_time")] = render ? render->elapsedSeconds() : qint64(-1);
        result[QStringLiteral("render_tiles")] = render ? render->renderedTiles(true) : quint64(0);
        result[QStringLiteral("render_size")] = render ? render->renderedSizeMB(true) : 0.0;
    }
    return result;
}
