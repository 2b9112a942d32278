/*
 * Writes zoom ranges as text; an explicit plus keeps relative 2 ("+2") apart from absolute 2
 * ("2").
 */
#include "job/options/option_types.h"

#include "job/base/error_info.h"

namespace {

std::string zoomValueText(const ZoomValue& end)
{
    if (end.kind == ZoomValue::Absolute || end.value < 0) return formatText("%d", end.value);
    return formatText("+%d", end.value);
}

}  // namespace

void appendZoomRange(std::string& text, const ZoomRange& range)
{
    text += zoomValueText(range.min);
    text += ' ';
    text += zoomValueText(range.max);
}
