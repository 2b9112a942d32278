/*
 * Assembles a browser-like user agent from the system text. Parentheses are stripped from that
 * text because the agent puts it inside its own pair, while the build number is cut from the raw
 * text, where the closing parenthesis still marks its end.
 */
#include "support/analytics/events/user_agent.h"

#include <QtGlobal>

namespace analytics {

namespace {

// What follows "build " in the raw text, up to the parenthesis closing it.
QString buildNumber(const QString& rawOsText)
{
    static const QString marker = QStringLiteral("build ");
    const qsizetype start = rawOsText.indexOf(marker);
    if (start < 0) return {};
    const qsizetype from = start + marker.size();
    const qsizetype end = rawOsText.indexOf(QLatin1Char(')'), from);
    // "Windows 10 (build 19045)" gives "19045"; with no closing parenthesis, a length of -1 takes
    // the rest of the text.
    return rawOsText.mid(from, end < 0 ? -1 : end - from);
}

}  // namespace

QString cleanedOsText(const QString& osText)
{
    QString text = osText;
    text.remove(QLatin1Char('(')).remove(QLatin1Char(')')).replace(QLatin1Char('/'), QLatin1Char('-'));
    return text;
}

QString userAgent(const QString& rawOsText, const QString& locale, const QString& applicationName,
                  const QString& applicationVersion)
{
    const QString os = cleanedOsText(rawOsText).trimmed();
    QString agent = QStringLiteral("Mozilla/5.0 (%1; %2) %3/%4 GAnalytics/1.0 (Qt/%5)")
                        .arg(os, locale, applicationName, applicationVersion, QLatin1String(QT_VERSION_STR));
    if (!os.isEmpty() && os.contains(QLatin1String("build")))
        agent += QStringLiteral(" Edge/18.") + buildNumber(rawOsText);
    return agent;
}

}  // namespace analytics
