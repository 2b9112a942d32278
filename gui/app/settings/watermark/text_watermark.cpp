/*
 * Draws a text in white with a thin black outline on a transparent image sized by the font's
 * metrics; the settings service builds the watermark from its pixels.
 */
#include "app/settings/watermark/text_watermark.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

QImage renderWatermarkText(const QString& text, int pixelSize, const QString& family)
{
    QFont font(family);
    font.setItalic(false);
    font.setStyleStrategy(QFont::ForceOutline);
    font.setWeight(QFont::Thin);
    font.setPixelSize(pixelSize);
    const QFontMetrics metrics(font);
    const QRect box = metrics.boundingRect(text);
    QImage image(box.width(), box.height(), QImage::Format_RGBA8888);
    // An empty box gives a null image, which the caller takes as a failed rendering.
    if (image.isNull()) return image;
    image.fill(Qt::transparent);
    QPainterPath path;
    // addText() expects the baseline, not the top: an ascent of 20 puts it at y = 20.
    path.addText(0, metrics.ascent(), font, text);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(QBrush(Qt::black), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::white);
    painter.drawPath(path);
    return image;
}
