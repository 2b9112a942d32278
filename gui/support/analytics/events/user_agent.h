#pragma once
// The user agent of usage-event posts.

#include <QString>

namespace analytics {

// The operating-system text with every "(" and ")" removed and every "/"
// replaced by "-" (not trimmed).
QString cleanedOsText(const QString& osText);

// "Mozilla/5.0 (<os>; <locale>) <name>/<version> GAnalytics/1.0 (Qt/<qt>)"
// with the cleaned and trimmed OS text and the Qt version the program is
// built with; when the cleaned text holds "build", " Edge/18.<number>"
// follows, the number being what follows "build " in the raw text up to
// its closing parenthesis.
QString userAgent(const QString& rawOsText, const QString& locale, const QString& applicationName,
                  const QString& applicationVersion);

}  // namespace analytics
