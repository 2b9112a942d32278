#include "app/settings/watermark/watermark_file.h"

#include <string>

#include "job/base/waiting_files.h"

WatermarkFileRead readWatermarkFile(const QString& path)
{
    WatermarkFileRead read;
    ErrorInfo error;
    initError(&error);
    const std::string file = path.toUtf8().toStdString();
    if (refuseWaitingFiles(file, &error) == 0) read.image = loadWatermarkImage(file, std::string(), &error);
    if (!read.image) read.error = QString::fromUtf8(errorMessage(&error));
    return read;
}
