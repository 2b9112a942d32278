/*
 * Keeps the error record a caller hands down and composes the text stored in it. setErrorFormatted
 * fetches the format for a domain and code, fills in the arguments through formatTextV and stores
 * the result; the other record functions test, swap, merge or extend it. Whether an error is held
 * depends on the message alone, not on domain or code.
 */
#include "job/base/error_info.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

void initError(ErrorInfo* record)
{
    if (!record) return;
    record->domain = 0;
    record->code = -1;
    record->message.reset();
}

void clearError(ErrorInfo* record)
{
    initError(record);
}

const char* errorMessage(const ErrorInfo* record)
{
    // The pointer leads into the record's own string, so it must not be used after the record
    // changes.
    if (!record || !record->message) return nullptr;
    return record->message->c_str();
}

bool hasError(const ErrorInfo* record)
{
    return record && record->message.has_value();
}

void swapError(ErrorInfo* first, ErrorInfo* second)
{
    if (!first || !second) return;
    std::swap(*first, *second);
}

void appendErrorDetail(ErrorInfo* record, const std::string& path, const std::string& reason)
{
    if (!hasError(record)) return;
    std::string& message = *record->message;
    const auto missing = [&](const std::string& part) {
        return !part.empty() && message.find(part) == std::string::npos;
    };
    const bool addPath = missing(path);
    const bool addReason = missing(reason);
    if (!addPath && !addReason) return;
    std::string line = addPath ? "'" + path + "'" : std::string();
    if (addPath && addReason) line += ": ";
    if (addReason) line += reason;
    message += '\n';
    message += line;
}

void keepWarning(ErrorInfo* record, ErrorInfo* warning)
{
    if (!record || !hasError(warning)) return;
    if (!hasError(record)) {
        swapError(record, warning);
        return;
    }
    const std::string both = *record->message + "\n\n" + *warning->message;
    // The joined text goes in as an argument, not as the format, so a '%' in either message is not
    // interpreted.
    setError(record, 1, 0, both);
    clearError(warning);
}

std::string formatTextV(const char* format, va_list args)
{
    // Measuring uses up an argument list, so it works on a copy and leaves args for the second
    // pass.
    va_list measure;
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed <= 0) return {};
    // The measured count leaves out the closing zero: "%d B" with 512 needs 5, so the buffer gets
    // 6 bytes.
    std::vector<char> text(static_cast<size_t>(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    return std::string(text.data(), static_cast<size_t>(needed));
}

std::string formatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = formatTextV(format, args);
    va_end(args);
    return text;
}

namespace error_detail {

void setErrorFormatted(ErrorInfo* record, int domain, int code, bool withSystemMessage, ...)
{
    if (!record) return;
    const int systemError = errno;  // read before anything else can change it
    const std::string format = errorFormat(domain, code);
    va_list args;
    va_start(args, withSystemMessage);
    std::string message = formatTextV(format.c_str(), args);
    va_end(args);
    if (withSystemMessage) {
        message += ' ';
        message += std::strerror(systemError);
    }
    // The record changes only once the new text is complete, so an argument may point into the
    // message being replaced.
    record->domain = domain;
    record->code = code;
    record->message = std::move(message);
}

}  // namespace error_detail
