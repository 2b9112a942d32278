// The watermark of the settings service: the choice between no watermark,
// an image file and a rendered text, and the core image built from it. Only
// the current image is kept; the tasks' jobs share it.

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QWidget>

#include "app/framework/file_chooser.h"
#include "app/framework/special_file.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_service.h"
#include "app/settings/watermark/text_watermark.h"

namespace keys = SettingsKeys;

namespace {

// Runs a core watermark load with the error service's quiet record; the
// image, or null with the record's message in `error`.
std::shared_ptr<const ::WatermarkImage> loadQuietly(ErrorService* errors, const QString& path,
                                                  const QString& text, QString* error)
{
    ErrorInfo local;
    ErrorInfo* record = errors ? errors->coreError(true) : &local;
    std::shared_ptr<const ::WatermarkImage> image =
        loadWatermarkImage(path.toStdString(), text.toStdString(), record);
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

bool SettingsService::setWatermarkImage(const QString& path, bool)
{
    setWmError(QString());
    // GDAL reads it on the window's thread: a FIFO would hold it for good.
    if (isSpecialFile(path)) {
        setWmError(notRegularFileText(path));
        return false;
    }
    QString error;
    std::shared_ptr<const ::WatermarkImage> image = loadQuietly(errorService_, path, QString(), &error);
    if (!image) {
        setWmError(error);
        return false;
    }
    makeCurrent(std::move(image));
    return true;
}

bool SettingsService::setWatermarkPath(const QString& path, bool quiet)
{
    const QFileInfo facts(path);
    if (!facts.exists() || facts.isDir() || !setWatermarkImage(path, quiet)) return false;
    recordChange(keys::watermarkPath, watermarkPath_, path);
    watermarkPath_ = path;
    emit watermarkPathChanged(path);
    return true;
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
        if (!chosen.isEmpty()) setWatermarkPath(chosen.first());
        emit useWatermarkChanged(useWatermark_);
    });
}

void SettingsService::setUseWatermark(int type)
{
    if (type == useWatermark_) return;
    setWmError(QString());
    if (type == WatermarkImage && (watermarkPath_.isEmpty() || !setWatermarkImage(watermarkPath_))) {
        changeWatermarkPath();
        return;
    }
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
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/velmora-watermark-XXXXXX.png"));
    if (!file.open()) {
        if (!quiet) setWmError(tr("Temporary file for Custom watermark cannot be created!"));
        setValidWatermarkText(false);
        return false;
    }
    const QImage rendered = renderWatermarkText(text, fontSize, fontFamily);
    QString error;
    std::shared_ptr<const ::WatermarkImage> image =
        rendered.save(&file, "PNG") && file.flush()
            ? loadQuietly(errorService_, file.fileName(), text, &error)
            : nullptr;
    if (!image) {
        if (!quiet) setWmError(error.isEmpty() ? tr("The watermark text could not be rendered.") : error);
        setValidWatermarkText(false);
        return false;
    }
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
    if (useWatermark_ == WatermarkImage
        && (watermarkPath_.isEmpty() || !setWatermarkImage(watermarkPath_)))
        switchWatermarkOff();
    if (useWatermark_ == WatermarkText
        && !setWatermarkTextImage(watermarkText_, watermarkFontSize_, watermarkFontFamily_, true))
        switchWatermarkOff();
}

void SettingsService::rebuildWatermark()
{
    if (useWatermark_ == WatermarkImage && !watermarkPath_.isEmpty()) setWatermarkImage(watermarkPath_, true);
    if (useWatermark_ == WatermarkText)
        setWatermarkTextImage(watermarkText_, watermarkFontSize_, watermarkFontFamily_, true);
}

// In memory only: the store keeps the configured watermark for the next start.
void SettingsService::switchWatermarkOff()
{
    setWmError(QString());
    recordChange(keys::watermarkUse, useWatermark_, int(NoWatermark));
    useWatermark_ = NoWatermark;
    emit useWatermarkChanged(NoWatermark);
}
