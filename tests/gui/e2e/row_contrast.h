#pragma once
// How readable a chosen list row is, as the window shows it: the contrast of
// its text's pixels against the row's selection colour.

#include <functional>

#include <QImage>
#include <QRgb>

class PageDriver;
class QQuickItem;

namespace e2e {

// The contrast ratio of two colours as the web's accessibility rules define
// it: 1 for the same luminance, 21 for black on white.
double contrast(QRgb a, QRgb b);

// The commonest colour of the item's part of the picture (a row's fill).
QRgb commonestColour(const QImage& picture, QQuickItem* item);

// The pixels of the item's part of the picture that pass the test.
int pixelsApart(const QImage& picture, QQuickItem* item, const std::function<bool(QRgb)>& apart);

// Every line of text the row shows (each visible text item with a text)
// has at least 20 pixels at `ratio` or more against the row's fill. False,
// with a line on stderr naming the line, otherwise.
bool rowTextReadable(PageDriver& pages, QQuickItem* row, double ratio);

}  // namespace e2e
