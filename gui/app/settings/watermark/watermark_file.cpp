#include "app/settings/watermark/watermark_file.h"

#include <string>

WatermarkFileRead readWatermarkFile(const QString& path)
{
    WatermarkFileRead read;
    ErrorInfo error;
    initError(&error);
    // The core looks at the files beside the image and asks the input's
    // checks of each before GDAL opens any.
    read.image = loadWatermarkImage(path.toUtf8().toStdString(), std::string(), &error);
    if (!read.image) read.error = QString::fromUtf8(errorMessage(&error));
    return read;
}
