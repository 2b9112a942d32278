#pragma once
// Reading a watermark image file, on any thread but the window's: GDAL opens
// more than the file named (its ".aux.xml" and other files beside it), and a
// FIFO or a device among them would hold the read for good. The core's
// loading looks at those files first, as an input's, then builds the image.

#include <memory>

#include <QString>

#include "job/watermark_image.h"

struct WatermarkFileRead {
    // Null when the file was refused.
    std::shared_ptr<const ::WatermarkImage> image;
    // The core's message naming the refusal; empty with an image.
    QString error;
};

WatermarkFileRead readWatermarkFile(const QString& path);
