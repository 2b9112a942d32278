#pragma once
// The user's attribution text is HTML by design (links to the data's
// owners), yet it ends up in pages that run scripts. It is reduced here to a
// small, harmless subset before a page shows it.

#include <string>
#include <string_view>

// The attribution HTML reduced to the elements a, b, i, em, strong, br and
// span. Links keep only an href that starts with http://, https:// or
// mailto: (after character references are resolved); every other attribute,
// every other element (script and style with their content), comments and
// processing instructions are dropped. Text is escaped where it is not
// already a character reference, and open elements are closed at the end.
std::string sanitizeAttributionHtml(std::string_view html);
