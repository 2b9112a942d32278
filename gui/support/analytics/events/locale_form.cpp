/*
 * Lower-cases a locale's name and swaps underscores for hyphens; the C locale gives "c".
 */
#include "support/analytics/events/locale_form.h"

namespace analytics {

QString localeForm(const QLocale& locale)
{
    return locale.name().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

}  // namespace analytics
