// Adding tile sets to the merge list, the zoom-order check and the choice
// of the output file.

#include <QFileInfo>

#include "app/framework/file_chooser.h"
#include "app/framework/rich_text.h"
#include "app/framework/special_file.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_service.h"
#include "preview/server/tile_server.h"
#include "preview/sources/base/viewer_source.h"
#include "sources/inputs/loading/loading_thread_service.h"
#include "sources/inputs/list/source_service.h"
#include "tasks/merge/merge_tiles_service.h"
#include "tasks/task.h"

namespace {

// Same path and same size: the same uid, so the same tile set.
bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo first(a), second(b);
    return first.absoluteFilePath() == second.absoluteFilePath() && first.size() == second.size();
}

}  // namespace

bool MergeTilesService::refuse(ViewerSource* source, bool quiet, int type, const QString& title,
                               const QString& message)
{
    release(source);
    if (quiet) return false;
    if (ErrorService* shown = errors()) shown->requestShowMessage(type, message, title, QString());
    return false;
}

bool MergeTilesService::refuseUnopened(const QString& path, bool quiet)
{
    if (const QString waiting = waitingTileSetText(path); !waiting.isEmpty())
        return !refuseUnread(nullptr, quiet, waiting);
    // A second copy of an input is refused; when the file is opened here,
    // before the tile server makes a preview of it, which would take the
    // input's place in its registry for a while.
    for (ViewerSource* input : std::as_const(inputs_)) {
        if (!sameFile(input->filepath(), path)) continue;
        return !refuse(nullptr, quiet, ErrorService::MessageWarning, tr("File inserted"),
                       tr("File '%1' is already added into the sources.").arg(plainToRichText(input->filename())));
    }
    return false;
}

bool MergeTilesService::addOpenedTileset(const QString& path, bool quiet, ViewerSource* opened,
                                         const QString& refusal)
{
    if (refuseUnopened(path, quiet)) {
        release(opened);
        return false;
    }
    if (!refusal.isEmpty()) return refuseUnread(opened, quiet, refusal);
    return takeTileset(path, quiet, opened);
}

bool MergeTilesService::refuseUnread(ViewerSource* source, bool quiet, const QString& refusal)
{
    return refuse(source, quiet, ErrorService::MessageError, tr("Error processing file"), plainToRichText(refusal));
}

bool MergeTilesService::takeTileset(const QString& path, bool quiet, ViewerSource* source)
{
    if (!source)
        return refuse(nullptr, quiet, ErrorService::MessageWarning, tr("Error processing file"),
                      tr("File '%1' could not be loaded.").arg(plainToRichText(path)));
    if (source->isGeoPackage())
        return refuse(source, quiet, ErrorService::MessageError, tr("Invalid input format"),
                      tr("The GeoPackage format is not supported by merging utility at the moment."));
    if (!source->isMBTiles())
        return refuse(source, quiet, ErrorService::MessageError, tr("Invalid input format"),
                      tr("Invalid format of input file. Merging utility currently supports only MBTiles files."));
    if (source->isVector())
        return refuse(source, quiet, ErrorService::MessageError, tr("Vector tiles detected"),
                      tr("Merging vector data is not supported at the moment."));
    if (byUid_.contains(source->uid()))
        return refuse(source, quiet, ErrorService::MessageWarning, tr("File inserted"),
                      tr("File '%1' is already added into the sources.").arg(plainToRichText(source->filename())));
    source->setParent(this);
    beginInsertRows({}, 0, 0);
    inputs_.prepend(source);
    byUid_.insert(source->uid(), source);
    endInsertRows();
    emit sourceAdded(source);
    setSelected(source, 1);
    return true;
}

void MergeTilesService::startLoading(const QList<QUrl>& urls, int action)
{
    auto* task = qobject_cast<Task*>(parent());
    LoadingThreadService* loader = task ? task->loading() : nullptr;
    if (!loader) return;
    loader->setUrlList(urls);
    loader->setAction(action);
    loader->startLoading();
}

void MergeTilesService::openAddDialog()
{
    FileRequest request;
    request.mode = FileRequest::Mode::ExistingFiles;
    request.caption = tr("Add a tileset");
    SettingsService* paths = settings();
    request.startFolder = paths ? paths->addPath() : QString();
    request.nameFilter = makeFileFilter();
    const QStringList chosen = FileChooser::current().chooseModal(request);
    if (chosen.isEmpty()) return;
    QList<QUrl> urls;
    for (const QString& file : chosen) urls.append(QUrl::fromLocalFile(file));
    startLoading(urls, LoadingThreadService::AddTilesets);
    if (paths) paths->setLastAddPath(chosen.last());
}

void MergeTilesService::parseAndStart(const QList<QUrl>& urlList)
{
    startLoading(urlList, LoadingThreadService::AddTilesets);
}

QString MergeTilesService::makeFileFilter() const
{
    return tr("MBTiles (*.mbtiles)") + QStringLiteral(";;") + tr("All files (*)");
}

QString MergeTilesService::outputExtension() const
{
    if (inputs_.isEmpty()) return QString();
    return inputs_.first()->isGeoPackage() ? QStringLiteral("gpkg") : QStringLiteral("mbtiles");
}

bool MergeTilesService::setOutputFile()
{
    const QString extension = outputExtension();
    FileRequest request;
    request.mode = FileRequest::Mode::SaveFile;
    // What an existing file means is decided below, not by the dialog.
    request.confirmOverwrite = false;
    request.caption = tr("Save output tileset");
    request.nameFilter = makeFileFilter();
    SettingsService* paths = settings();
    request.startFolder = SourceService::uniqueFilePath(paths ? paths->renderPath() : QString(),
                                                        QStringLiteral("merged"), extension);
    const QStringList chosen = FileChooser::current().chooseModal(request);
    if (chosen.isEmpty() || chosen.first().isEmpty()) return false;
    QString path = chosen.first();
    if (QFileInfo(path).suffix() != extension) path += QLatin1Char('.') + extension;
    if (QFileInfo::exists(path)) {
        if (ErrorService* shown = errors())
            emit shown->showErrorMessage(ErrorService::MessageError, tr("File already exists"),
                                           tr("Please select a unique file name"), QString(),
                                           ErrorService::ButtonLeft, QStringLiteral("YES"), QStringLiteral("NO"),
                                           ErrorService::MessageDefault);
        return false;
    }
    outputPath_ = path;
    emit outputFilenameChanged();
    return true;
}

bool MergeTilesService::checkCanMerge()
{
    if (inputs_.isEmpty()) return true;
    const int first = inputs_.first()->maxZoom();
    bool deeper = false;
    for (ViewerSource* input : std::as_const(inputs_)) deeper = deeper || input->maxZoom() > first;
    if (!deeper) return true;
    ErrorService* questions = errors();
    if (!questions) return false;
    return questions->raiseQuestion(tr("Merging tilesets in this order may cause unexpected result, especially in "
                                     "case of overlapping data.\n\nWould you like to proceed?"),
                                  tr("Zoom levels inconsistency"), ErrorService::MessageQuestion,
                                  ErrorService::ButtonLeft, QStringLiteral("YES"), QStringLiteral("NO"),
                                  ErrorService::MessageDefault) == ErrorService::Yes;
}
