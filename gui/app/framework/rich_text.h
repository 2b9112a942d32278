#pragma once
// Outside texts (core messages, file names, server replies) shown in a rich
// text view: HTML-escaped, with line feeds as line breaks.

#include <QString>

QString plainToRichText(const QString& text);
