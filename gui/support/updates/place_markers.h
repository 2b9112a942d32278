#pragma once
// Place markers "%1" to "%99" in a text, as QString::arg reads them.

#include <QString>

// The text with every occurrence of its lowest-numbered marker removed; the
// text unchanged when it holds none.
QString withoutLowestPlaceMarker(const QString& text);
