#pragma once
// The image of a text watermark: the text on one line in a thin outline
// font of the given pixel size, white with a one-pixel black edge, on a
// transparent background as large as the text's bounding box.

#include <QImage>
#include <QString>

QImage renderWatermarkText(const QString& text, int pixelSize, const QString& family);
