#pragma once
// The error record of the tiling core.
//
// Every fallible core operation takes an ErrorInfo* from its caller and, on
// failure, fills it with a domain, a code and a finished message. Messages are
// never composed where a failure happens: the site names (domain, code) and
// gives the arguments, and the catalogue (error_catalogue.cpp) supplies the
// printf-style format. A null record is accepted everywhere and ignored.

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

struct ErrorInfo {
    int32_t domain = 0;   // 0 when no error is recorded
    int32_t code = -1;    // -1 when no error is recorded
    std::optional<std::string> message;  // present exactly when an error is held
};

void initError(ErrorInfo* record);
void clearError(ErrorInfo* record);
const char* errorMessage(const ErrorInfo* record);
bool hasError(const ErrorInfo* record);
void swapError(ErrorInfo* first, ErrorInfo* second);
// Moves the warning into the record, after any warning it already holds
// (then a blank line apart, as (1, 0)), so that neither is lost. The warning
// record is empty afterwards.
void keepWarning(ErrorInfo* record, ErrorInfo* warning);

// The catalogue's format for (domain, code). Domain defaults and the final
// text come back already formatted with the two numbers (and with any '%'
// of the configured addresses doubled), so they are safe to use as formats.
std::string errorFormat(int domain, int code);

// The help sentence that ends most domain defaults.
std::string helpSentence();

namespace error_detail {
// std::string arguments are passed to the printf-style formatter as C texts.
inline const char* formatArgument(const std::string& text) { return text.c_str(); }
inline const char* formatArgument(const char* text) { return text; }
template <class T>
    requires std::is_arithmetic_v<T> || std::is_pointer_v<T>
T formatArgument(T value) { return value; }

void setErrorFormatted(ErrorInfo* record, int domain, int code, bool withSystemMessage, ...);
}  // namespace error_detail

// Stores (domain, code) and the catalogue text formatted with the arguments.
template <class... Args>
void setError(ErrorInfo* record, int domain, int code, const Args&... args)
{
    error_detail::setErrorFormatted(record, domain, code, false,
                                    error_detail::formatArgument(args)...);
}

// As setError, then one blank and the C library's text for the current errno.
template <class... Args>
void setErrorWithSystemMessage(ErrorInfo* record, int domain, int code, const Args&... args)
{
    error_detail::setErrorFormatted(record, domain, code, true,
                                    error_detail::formatArgument(args)...);
}

// For catalogue texts that name neither the file nor the reason: appends a
// line "'<path>': <reason>" to the recorded message. A part the message
// already holds, or an empty one, is left out (no line when both are).
// Domain and code stay; nothing happens without a recorded error.
void appendErrorDetail(ErrorInfo* record, const std::string& path, const std::string& reason = {});

// printf-style formatting into a std::string.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatTextV(const char* format, va_list args);
