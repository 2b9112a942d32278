// The watermark of the settings service: the choice between no watermark,
// an image file and a rendered text, and the core image built from it. Only
// the current image is kept; the tasks' jobs share it. An image file is read
// on a worker (it may never answer); the newest choice wins, and a read it
// superseded is dropped when it comes.

#include <cstring>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include "app/framework/detached_work.h"
#include "app/framework/file_chooser.h"
#include "app/framework/rich_text.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_service.h"
#include "app/settings/watermark/text_watermark.h"
#include "app/settings/watermark/watermark_file.h"

namespace keys = SettingsKeys;

namespace {

// The core image of a rendered text, built with the error service's quiet
// record; null with the record's message in `error`.
std::shared_ptr<const ::WatermarkImage> buildQuietly(ErrorService* errors, const QImage& rendered,
                                                   const QString& text, QString* error)
{
    const QImage rgba = rendered.convertToFormat(QImage::Format_RGBA8888);
    std::vector<uint8_t> pixels(static_cast<size_t>(rgba.width()) * rgba.height() * 4);
    const size_t rowBytes = static_cast<size_t>(rgba.width()) * 4;
    for (int row = 0; row < rgba.height(); ++row)
        std::memcpy(pixels.data() + row * rowBytes, rgba.constScanLine(row), rowBytes);
    ErrorInfo local;
    ErrorInfo* record = errors ? errors->coreError(true) : &local;
    std::shared_ptr<const ::WatermarkImage> image =
        makeWatermarkImage(rgba.width(), rgba.height(), std::move(pixels), text.toStdString(), record);
    const bool failed = errors ? errors->showCoreError(QString(), 0) != ErrorService::NoError
                               : hasError(record);
    if (!failed && image) return image;
    *error = QString::fromUtf8(errorMessage(record));
    return nullptr;
}

}  // namespace

void SettingsService::setWmError(const QString& error)
{
    if (wmError_ == error) return;
    wmError_ = error;
    emit wmErrorChanged(error);
}

void SettingsService::setValidWatermarkText(bool valid)
{
    if (validWatermarkText_ == valid) return;
    validWatermarkText_ = valid;
    emit validWatermarkTextChanged(valid);
}

void SettingsService::makeCurrent(std::shared_ptr<const ::WatermarkImage> image)
{
    watermarkImage_ = std::move(image);
    watermarkWidth_ = watermarkImage_->width;
    emit watermarkWidthChanged(watermarkWidth_);
    watermarkHeight_ = watermarkImage_->height;
    emit watermarkHeightChanged(watermarkHeight_);
}

void SettingsService::setWatermarkLoading(bool loading)
{
    if (watermarkLoading_ == loading) return;
    watermarkLoading_ = loading;
    emit watermarkLoadingChanged(loading);
}

void SettingsService::dropWatermarkRead()
{
    ++watermarkRequest_;
    if (!watermarkLoading_) return;
    setWatermarkLoading(false);
    // The controls went to the image being read: they show the choice held.
    emit useWatermarkChanged(useWatermark_);
}

bool SettingsService::dropChosenWatermarkRead()
{
    if (!watermarkLoading_ || watermarkRequest_ == configuredWatermarkRead_) return false;
    dropWatermarkRead();
    return true;
}

quint64 SettingsService::readWatermarkImage(const QString& path, std::function<void(bool)> then)
{
    setWmError(QString());
    const quint64 request = ++watermarkRequest_;
    watermarkReadPath_ = path;
    setWatermarkLoading(true);
    runDetached(
        this, [path] { return readWatermarkFile(path); },
        [this, request, then = std::move(then)](WatermarkFileRead read) {
            if (request != watermarkRequest_) return;
            setWatermarkLoading(false);
            const bool built = read.image != nullptr;
            if (built) makeCurrent(std::move(read.image));
            else setWmError(read.error);
            if (then) then(built);
        });
    return request;
}

bool SettingsService::setWatermarkImage(const QString& path, bool)
{
    readWatermarkImage(path, nullptr);
    return true;
}

bool SettingsService::setWatermarkPath(const QString& path, bool)
{
    const QFileInfo facts(path);
    if (!facts.exists() || facts.isDir()) return false;
    readWatermarkImage(path, [this, path](bool built) {
        if (built) adoptWatermarkPath(path);
    });
    return true;
}

void SettingsService::adoptWatermarkPath(const QString& path)
{
    recordChange(keys::watermarkPath, watermarkPath_, path);
    watermarkPath_ = path;
    emit watermarkPathChanged(path);
}

// The image file read, its path adopted and the image watermark chosen, in
// one step; `refused` runs when the file cannot be used.
void SettingsService::useWatermarkFile(const QString& path, std::function<void()> refused)
{
    readWatermarkImage(path, [this, path, refused = std::move(refused)](bool built) {
        if (!built) {
            refused();
            return;
        }
        if (path != watermarkPath_) adoptWatermarkPath(path);
        setRecorded(keys::watermarkUse, useWatermark_, int(WatermarkImage), &SettingsService::useWatermarkChanged);
    });
}

void SettingsService::changeWatermarkPath()
{
    FileRequest request;
    request.mode = FileRequest::Mode::ExistingFile;
    request.caption = tr("Select an image file for watermark");
    request.startFolder = watermarkPath_.isEmpty()
                              ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
                              : QFileInfo(watermarkPath_).absolutePath();
    request.parent = qobject_cast<QWidget*>(findQmlObject(QStringLiteral("globalSettingsWindow")));
    FileChooser::current().chooseAsync(request, this, [this](const QStringList& chosen) {
        // The controls show the choice held until the chosen image proves
        // usable (read on a worker, which tells a missing file too); then it
        // is the watermark.
        const auto showHeld = [this] { emit useWatermarkChanged(useWatermark_); };
        if (chosen.isEmpty() || chosen.first().isEmpty()) showHeld();
        else useWatermarkFile(chosen.first(), showHeld);
    });
}

void SettingsService::setUseWatermark(int type)
{
    if (type == useWatermark_) return;
    setWmError(QString());
    if (type == WatermarkImage) {
        // The file chosen last, even while it is still being read.
        const QString path = watermarkLoading_ ? watermarkReadPath_ : watermarkPath_;
        if (path.isEmpty()) {
            dropWatermarkRead();
            changeWatermarkPath();
            return;
        }
        useWatermarkFile(path, [this] { changeWatermarkPath(); });
        return;
    }
    // A choice made while an image is still being read supersedes it.
    dropWatermarkRead();
    if (type == WatermarkText
        && !setWatermarkTextImage(watermarkText_, watermarkFontSize_, watermarkFontFamily_, true)) {
        watermarkText_.clear();
        emit watermarkTextChanged(watermarkText_);
    }
    setRecorded(keys::watermarkUse, useWatermark_, type, &SettingsService::useWatermarkChanged);
}

bool SettingsService::setWatermarkTextImage(const QString& text, int fontSize,
                                            const QString& fontFamily, bool quiet)
{
    setWmError(QString());
    if (text.isEmpty()) {
        watermarkTextImage_ = QImage();
        setValidWatermarkText(false);
        emit watermarkTextImageChanged(watermarkTextImage_);
        return false;
    }
    // Built from the rendered pixels in memory: no file is written or read.
    const QImage rendered = renderWatermarkText(text, fontSize, fontFamily);
    QString error;
    std::shared_ptr<const ::WatermarkImage> image =
        rendered.isNull() ? nullptr : buildQuietly(errorService_, rendered, text, &error);
    if (!image) {
        if (!quiet) setWmError(error.isEmpty() ? tr("The watermark text could not be rendered.") : error);
        setValidWatermarkText(false);
        return false;
    }
    // The text is the newest choice: an image still being read is dropped.
    dropWatermarkRead();
    makeCurrent(std::move(image));
    setValidWatermarkText(true);
    watermarkTextImage_ = rendered;
    emit watermarkTextImageChanged(watermarkTextImage_);
    return true;
}

bool SettingsService::setWatermarkText(const QString& text, bool quiet)
{
    if (text == watermarkText_) return true;
    if (!setWatermarkTextImage(text, watermarkFontSize_, watermarkFontFamily_, quiet)) return false;
    recordChange(keys::watermarkText, watermarkText_, text);
    watermarkText_ = text;
    emit watermarkTextChanged(text);
    return true;
}

void SettingsService::setWatermarkFontSize(int size)
{
    if (size == watermarkFontSize_) return;
    if (setWatermarkTextImage(watermarkText_, size, watermarkFontFamily_)) {
        recordChange(keys::watermarkFontSize, watermarkFontSize_, size);
        watermarkFontSize_ = size;
    }
    emit watermarkFontSizeChanged(watermarkFontSize_);
}

void SettingsService::setWatermarkFontFamily(const QString& family)
{
    if (family == watermarkFontFamily_) return;
    if (setWatermarkTextImage(watermarkText_, watermarkFontSize_, family)) {
        recordChange(keys::watermarkFontFamily, watermarkFontFamily_, family);
        watermarkFontFamily_ = family;
    }
    emit watermarkFontFamilyChanged(watermarkFontFamily_);
}

QString SettingsService::watermarkTextImgBuffer() const
{
    QByteArray png;
    if (!watermarkTextImage_.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        watermarkTextImage_.save(&buffer, "PNG");
    }
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

void SettingsService::loadConfiguredWatermark()
{
    if (useWatermark_ == WatermarkImage && watermarkPath_.isEmpty()) switchWatermarkOff();
    // The window comes meanwhile; the tasks take the image when it comes.
    if (useWatermark_ == WatermarkImage) {
        const QString path = watermarkPath_;
        configuredWatermarkRead_ = readWatermarkImage(path, [this, path](bool built) {
            if (built) {
                emit configuredWatermarkLoaded();
                return;
            }
            const QString reason = wmError_;
            // Not recorded: the settings window may be open by now, and its
            // save must not write the switch to the store.
            switchWatermarkOff(false);
            tellWatermarkSwitchedOff(path, reason);
        });
    }
    if (useWatermark_ == WatermarkText
        && !setWatermarkTextImage(watermarkText_, watermarkFontSize_, watermarkFontFamily_, true))
        switchWatermarkOff();
}

void SettingsService::rebuildWatermark()
{
    // The configured image still being read at start comes as it is: a read
    // started over would leave the tasks restored at start without it.
    const bool beingRead = watermarkLoading_ && watermarkReadPath_ == watermarkPath_;
    if (useWatermark_ == WatermarkImage && !watermarkPath_.isEmpty() && !beingRead)
        readWatermarkImage(watermarkPath_, nullptr);
    if (useWatermark_ == WatermarkText)
        setWatermarkTextImage(watermarkText_, watermarkFontSize_, watermarkFontFamily_, true);
}

// The tiles would go without the watermark the user configured: once, at
// start, the user is told which file failed and why.
void SettingsService::tellWatermarkSwitchedOff(const QString& path, const QString& reason)
{
    if (!errorService_) return;
    const QString text = tr("The watermark image %1 cannot be used, so tiles are rendered without a watermark.")
                             .arg(QDir::toNativeSeparators(path));
    errorService_->requestShowMessage(ErrorService::MessageWarning,
                                      plainToRichText(reason.isEmpty() ? text : text + QLatin1Char('\n') + reason),
                                      tr("Watermark switched off"));
}

// In memory only: the store keeps the configured watermark for the next start.
void SettingsService::switchWatermarkOff(bool recorded)
{
    setWmError(QString());
    if (recorded) recordChange(keys::watermarkUse, useWatermark_, int(NoWatermark));
    useWatermark_ = NoWatermark;
    emit useWatermarkChanged(NoWatermark);
}
