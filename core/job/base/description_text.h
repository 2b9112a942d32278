#pragma once
// Building blocks of the description files: JSON strings, XML text and
// numbers. Numbers never depend on the process locale.

#include <string>
#include <string_view>

// Appends the text as a JSON string with its double quotes: quote,
// backslash and every control character are escaped.
void appendJsonString(std::string& out, std::string_view text);

// Appends the text escaped for XML element content and attribute values in
// double or single quotes. Tab, line feed and carriage return are written as
// character references; other control characters, which XML 1.0 cannot
// carry, are left out.
void appendXmlText(std::string& out, std::string_view text);

// Appends the value with a fixed number of decimals and "." as the decimal
// point, as printf("%.*f") prints in the "C" locale.
void appendFixed(std::string& out, double value, int decimals);

// As appendFixed for a JSON number; a value that is not finite is written as
// null, since JSON has no such numbers.
void appendJsonFixed(std::string& out, double value, int decimals);

// The value as appendFixed writes it.
std::string fixedText(double value, int decimals);
