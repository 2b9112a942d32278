// The cutline of a Source: switching it on and off, and the cutline file the
// user chooses. The file is read on a thread of its own: an OGR VRT over a
// FIFO or a file on a stalled share may keep its read waiting for good, and
// the window must keep answering (and the program quit) meanwhile. Only the
// newest choice is applied, and only while the Source still has its input.

#include <memory>
#include <string>
#include <utility>

#include "app/framework/detached_work.h"
#include "app/framework/file_chooser.h"
#include "app/framework/rich_text.h"
#include "app/messages/error_service.h"
#include "job/cutlines/cutline_loader.h"
#include "job/inputs/input.h"
#include "sources/inputs/source/source.h"

namespace {

QString cutlineFileFilters()
{
    return QStringList{
        QStringLiteral("Supported cutline files (*.shp *.geojson *.json *.vrt *.csv)"),
        QStringLiteral("CSV - Comma Separated Values (*.csv)"),
        QStringLiteral("GeoJSON - GeoJSON geometry vectors (*.geojson *.json)"),
        QStringLiteral("SHP - ESRI Shapefile (*.shp)"),
        QStringLiteral("VRT - GDAL Virtual Dataset (*.vrt)"),
        QStringLiteral("All files (*.*)"),
    }
        .join(QStringLiteral(";;"));
}

}  // namespace

// What a cutline read off the window's thread hands back.
struct Source::CutlineRead {
    int loaded = -1;
    std::unique_ptr<Cutline> cutline;
    ErrorInfo error;
};

bool Source::hasCutline() const { return cutlinePointsCache_.size() > 1 || cutlineFound_; }

void Source::setApplyCutline(bool applyCutline)
{
    if (applyCutline == applyCutline_) return;
    applyCutline_ = applyCutline;
    if (input_) input_->setApplyCutline(applyCutline ? 1 : 0);
    emit applyCutlineChanged(applyCutline_);
    emit hasCutlineChanged(cutlineFound_);
}

void Source::openDialogCutline(QObject*) { openDialogCutline(); }

void Source::openDialogCutline()
{
    FileRequest request;
    request.mode = FileRequest::Mode::ExistingFile;
    request.caption = QStringLiteral("Select a cutline file");
    request.startFolder = filedir_;
    request.nameFilter = cutlineFileFilters();
    FileChooser::current().chooseAsync(request, this, [this](const QStringList& chosen) {
        if (!chosen.isEmpty()) loadCutlineFile(chosen.first());
    });
}

void Source::loadCutlineFile(const QString& path)
{
    if (!input_) return;
    const quint64 request = ++cutlineRequest_;
    setCutlineLoading(true);
    // The worker reads a copy of what it needs of the input, which the
    // window's thread may go on editing.
    runDetached(
        this,
        [file = path.toUtf8().toStdString(), target = cutlineTargetOf(*input_)] {
            auto read = std::make_shared<CutlineRead>();
            read->loaded = loadCutline(file, target, 1, &read->cutline, &read->error);
            return read;
        },
        [this, request, path](const std::shared_ptr<CutlineRead>& read) {
            if (request == cutlineRequest_) applyCutlineRead(path, *read);
        });
}

void Source::cancelCutlineLoading()
{
    ++cutlineRequest_;
    setCutlineLoading(false);
}

void Source::setCutlineLoading(bool loading)
{
    if (loading == cutlineLoading_) return;
    cutlineLoading_ = loading;
    emit cutlineLoadingChanged(cutlineLoading_);
}

void Source::applyCutlineRead(const QString& path, CutlineRead& read)
{
    setCutlineLoading(false);
    if (!input_) return;
    if (errors_) {
        ErrorInfo* record = errors_->coreError(false);
        swapError(record, &read.error);
    }
    const bool reported = errors_ && errors_->showCoreError(QString(), 0) != ErrorService::NoError;
    if (read.loaded != 0 || !read.cutline) {
        // OGR could not open the file at all: the core has nothing to say.
        if (!reported) {
            showMessage(ErrorService::MessageError,
                        QStringLiteral("Can't load cutline from file '%1'").arg(plainToRichText(path)));
        }
        return;
    }
    input_->setCutline(std::move(read.cutline));
    cutlinePointsCache_ = QJsonArray();
    cutlinePoints();
    emit hasCutlineChanged(hasCutline());
    if (!applyCutline_) {
        applyCutline_ = true;
        input_->setApplyCutline(1);
        emit applyCutlineChanged(true);
        emit hasCutlineChanged(cutlineFound_);
    }
}
