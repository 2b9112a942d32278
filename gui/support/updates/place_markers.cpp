/*
 * Collects the place markers of a text with their positions, finds the lowest number and cuts out
 * each marker that has it: a%2b%1c%1 becomes a%2bc.
 */
#include "support/updates/place_markers.h"

#include <vector>

namespace {

struct Marker {
    qsizetype position;
    qsizetype length;
    int number;
};

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Every "%N" and "%NN" (1 to 99) in the text, in order.
std::vector<Marker> markersOf(const QString& text)
{
    std::vector<Marker> markers;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('%') || !isAsciiDigit(text[i + 1])) continue;
        int number = text[i + 1].digitValue();
        qsizetype length = 2;
        if (i + 2 < text.size() && isAsciiDigit(text[i + 2])) {
            number = number * 10 + text[i + 2].digitValue();
            length = 3;
        }
        // %0 and %00 are no markers, %05 counts as 5, and of %123 only %12 is taken, the 3 staying
        // as text.
        if (number >= 1) markers.push_back({i, length, number});
    }
    return markers;
}

}  // namespace

QString withoutLowestPlaceMarker(const QString& text)
{
    const std::vector<Marker> markers = markersOf(text);
    if (markers.empty()) return text;
    int lowest = markers.front().number;
    for (const Marker& marker : markers) lowest = std::min(lowest, marker.number);
    QString result = text;
    // Removing from the back keeps the positions of the markers still to be visited valid.
    for (auto it = markers.rbegin(); it != markers.rend(); ++it)
        if (it->number == lowest) result.remove(it->position, it->length);
    return result;
}
