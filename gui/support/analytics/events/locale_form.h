#pragma once
// The locale as usage events and their user agent name it.

#include <QLocale>
#include <QString>

namespace analytics {

// The locale's language_TERRITORY name lower-cased with "-" for "_"
// (de_CH -> "de-ch").
QString localeForm(const QLocale& locale);

}  // namespace analytics
