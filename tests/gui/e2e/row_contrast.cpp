/*
 * Judges from a window grab whether the text in a list row stands out from the colour behind it.
 * The check gathers the row's text items, grabs the window once, takes the row's commonest colour
 * as its fill, and counts the pixels in each text's box that reach the wanted contrast. Both
 * helpers that read the picture use the same clipped item area, so fill and text are measured in
 * one frame.
 */
#include "e2e/row_contrast.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>

#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>

#include "walkthrough/page_driver.h"

namespace e2e {

namespace {

constexpr int drawnMs = 300;
constexpr int readablePixels = 20;

// Scene units serve directly as picture pixels, which holds at a device pixel ratio of 1. Clipping
// to the picture keeps the pixel loops in range; an item wholly outside it gives an empty area and
// no passes.
QRect areaOf(const QImage& picture, QQuickItem* item)
{
    return item->mapRectToScene(item->boundingRect()).toAlignedRect().intersected(picture.rect());
}

// The row's visible text items that show a text, in the order of the tree.
void collectTexts(QQuickItem* item, QList<QQuickItem*>* texts)
{
    if (!item->isVisible()) return;
    // Matching by class name also accepts types derived from QQuickText, whose header Qt does not
    // make public.
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty()) texts->append(item);
    for (QQuickItem* child : item->childItems()) collectTexts(child, texts);
}

}  // namespace

double contrast(QRgb a, QRgb b)
{
    const auto luminance = [](QRgb rgb) {
        const auto linear = [](int channel) {
            const double c = channel / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
    };
    // The 0.05 keeps the divisor above zero for black: white on black gives 1.05 / 0.05 = 21.
    const double x = luminance(a) + 0.05;
    const double y = luminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
}

QRgb commonestColour(const QImage& picture, QQuickItem* item)
{
    std::map<QRgb, int> counts;
    const QRect area = areaOf(picture, item);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[picture.pixel(x, y)];
    if (counts.empty()) return 0;
    // On a tie the lowest QRgb value wins, as the map is ordered and max_element keeps the first
    // maximum.
    return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

int pixelsApart(const QImage& picture, QQuickItem* item, const std::function<bool(QRgb)>& apart)
{
    const QRect area = areaOf(picture, item);
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (apart(picture.pixel(x, y))) ++count;
    return count;
}

bool rowTextReadable(PageDriver& pages, QQuickItem* row, double ratio)
{
    QList<QQuickItem*> texts;
    collectTexts(row, &texts);
    if (texts.isEmpty()) {
        std::cerr << "e2e: the row shows no text\n";
        return false;
    }
    pages.settle(drawnMs);
    const QImage picture = row->window()->grabWindow();
    const QRgb fill = commonestColour(picture, row);
    bool readable = true;
    for (QQuickItem* text : texts) {
        // Smoothed glyph edges blend into the fill and may miss the ratio, so a count of pixels is
        // asked for, not a share of the box.
        const int count = pixelsApart(picture, text, [&](QRgb pixel) { return contrast(pixel, fill) >= ratio; });
        std::cout << "row line \"" << text->property("text").toString().toStdString() << "\" on "
                  << QColor(fill).name().toStdString() << ": " << count << " pixel(s) at " << ratio
                  << ":1 or more" << std::endl;
        if (count < readablePixels) {
            std::cerr << "e2e: the row's line \"" << text->property("text").toString().toStdString()
                      << "\" does not stand out from its selection\n";
            // The loop goes on after a failure so that every unreadable line is reported in one
            // run.
            readable = false;
        }
    }
    return readable;
}

}  // namespace e2e
