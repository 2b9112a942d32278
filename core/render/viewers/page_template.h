#pragma once
// Page texts written as templates with named fields.

#include <map>
#include <string>
#include <string_view>

// Field name -> the text that replaces it, already escaped for its place.
using PageFields = std::map<std::string, std::string, std::less<>>;

// The template with every "{{name}}" field replaced by its value. Values are
// not searched for fields again; a field without a value is left as it is.
std::string fillTemplate(std::string_view text, const PageFields& fields);
