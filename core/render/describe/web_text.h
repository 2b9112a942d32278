#pragma once
// Escaping of texts for the places of a web page they are written to. Each
// function returns the text ready to be put in its place; none of them
// checks or repairs UTF-8, whose bytes pass through unchanged.

#include <string>
#include <string_view>

// Text between HTML tags: & < > " ' become character references.
std::string htmlText(std::string_view text);

// An HTML attribute value written between double quotes: as htmlText, and
// also the backquote, so that the value stays inside its quotes whatever
// quotes surround it.
std::string htmlAttribute(std::string_view text);

// A JavaScript string literal in the given quotes (single or double),
// quotes included, for a <script> element: backslash and both quotes are
// escaped, control
// characters and the line and paragraph separators U+2028 and U+2029 become
// escapes, and '<' becomes \x3C so that neither "</script" nor "<!--" can
// appear in the script.
std::string jsString(std::string_view text, char quote = '\'');

// JSON text (an array or object) made safe to stand in a <script> element as
// a JavaScript value: every '<' becomes \u003c and U+2028 and U+2029 become
// escapes. Only JSON strings can hold these characters, so the value stays
// the same.
std::string scriptJson(std::string_view json);

// A URL query value: every byte outside the unreserved characters of
// RFC 3986 (letters, digits, - . _ ~) is percent-encoded.
std::string urlQueryValue(std::string_view text);
