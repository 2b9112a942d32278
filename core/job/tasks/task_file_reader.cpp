// Reading a task file back into a job.

#include <cstdio>
#include <memory>

#include "job/base/bounded_file.h"
#include "job/options/option_parser.h"
#include "job/tasks/task_file.h"
#include "job/tiling_job.h"
#include "render/platform/thread_locale.h"
#include "render/platform/platform.h"

namespace {

// The character an escape stands for inside quotes; '\0' ends the text.
char unescaped(char c)
{
    switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case '0': return '\0';
    default: return c;
    }
}

// Lines end with a line feed, a carriage return or both.
std::vector<std::string_view> splitLines(std::string_view text)
{
    // The views point into the caller's text, which must outlive them.
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        // min turns "not found" into the text's size, so a last line without a line break is kept.
        const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end;
        // A carriage return followed by a line feed is consumed as one break. Blank lines yield
        // empty views, which splitLine turns into no arguments.
        if (start < text.size() && text[start] == '\r') ++start;
        if (start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}

constexpr FileBound kTaskFileBound{TaskFile::kMaxTaskFileBytes, 14};

}  // namespace

namespace TaskFile {

int checkTaskFile(const std::string& path, ErrorInfo* error)
{
    return checkBoundedFile(path, kTaskFileBound, error);
}

// Walks the line once, tracking whether it is inside an argument and inside quotes. The line -name
// "a b"c "" gives three arguments: -name, then a bc, then an empty one.
std::vector<std::string> splitLine(std::string_view line)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inToken = false;   // something (even an empty quoted part) was read
    bool inQuotes = false;
    bool ended = false;     // an escaped NUL ended the text
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (!inQuotes && c == ' ') {
            if (inToken) arguments.push_back(current);
            current.clear();
            inToken = ended = false;
            continue;
        }
        inToken = true;
        if (c == '"') {
            // A quote toggles the state without ending the argument, so quoted and plain parts
            // that touch are joined.
            inQuotes = !inQuotes;
        } else if (inQuotes && c == '\\' && i + 1 < line.size()) {
            // Advancing i consumes the escaped character, so an escaped quote does not close the
            // quoted part. A backslash at the very end of the line has nothing to escape and is
            // kept as it is.
            const char meant = unescaped(line[++i]);
            // After an escaped NUL the rest of this argument is dropped, but scanning goes on so
            // that its closing quote and end are still recognised. The next argument starts
            // afresh.
            if (meant == '\0') ended = true;
            else if (!ended) current += meant;
        } else if (!ended) {
            current += c;
        }
    }
    // Stores the last argument, including one whose quote was never closed.
    if (inToken) arguments.push_back(current);
    return arguments;
}

int readArguments(const std::string& path, std::vector<std::string>* out, ErrorInfo* error)
{
    std::string text;
    if (readBoundedFile(path, kTaskFileBound, &text, error) != 0) return -1;
    // Editors on some systems start a UTF-8 text with a byte-order mark.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (std::string_view(text).starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
    // Cleared after the read has succeeded, so a failed read leaves the caller's vector as it was.
    out->clear();
    for (const std::string_view line : splitLines(text)) {
        for (std::string& argument : splitLine(line)) out->push_back(std::move(argument));
    }
    return 0;
}

}  // namespace TaskFile

int readTaskFile(TilingJob& job, const std::string& path, ErrorInfo* error)
{
    // Held until the parser returns, so that numbers with a decimal point are read correctly
    // whatever locale the thread had.
    const ThreadCLocale numericLocale;
    std::vector<std::string> arguments;
    if (TaskFile::readArguments(path, &arguments, error) != 0) return -1;
    // These pointers borrow from `arguments`, which must not change until parseArguments returns.
    std::vector<const char*> pointers;
    pointers.reserve(arguments.size());
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    return parseArguments(job, static_cast<int>(pointers.size()), pointers.data(), error) == 0 ? 0 : -1;
}
