/*
 * Escapes before inserting the break tags, which would otherwise be escaped too.
 */
#include "app/framework/rich_text.h"

QString plainToRichText(const QString& text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
}
