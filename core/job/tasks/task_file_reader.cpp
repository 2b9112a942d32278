// Reading a task file back into a job.

#include <cstdio>
#include <memory>

#include "job/options/option_parser.h"
#include "job/tasks/task_file.h"
#include "job/tiling_job.h"
#include "render/platform/thread_locale.h"
#include "render/platform/platform.h"

namespace {

struct TaskFileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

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
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end;
        if (start < text.size() && text[start] == '\r') ++start;
        if (start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}

// The verdict on a task file from what it is. 0, or -1 with the error.
int judgeTaskFile(const std::string& path, const FileFacts& facts, ErrorInfo* error)
{
    if (!facts.regular) {
        setError(error, 1, 13, path);
        return -1;
    }
    if (facts.size > TaskFile::kMaxTaskFileBytes) {
        setError(error, 1, 14, path, static_cast<int>(TaskFile::kMaxTaskFileBytes / (1024 * 1024)));
        return -1;
    }
    return 0;
}

}  // namespace

namespace TaskFile {

int checkTaskFile(const std::string& path, ErrorInfo* error)
{
    FileFacts facts;
    if (fileFactsUtf8(path, &facts) != 0) {
        setErrorWithSystemMessage(error, 1, 6, path);
        return -1;
    }
    return judgeTaskFile(path, facts, error);
}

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
            inQuotes = !inQuotes;
        } else if (inQuotes && c == '\\' && i + 1 < line.size()) {
            const char meant = unescaped(line[++i]);
            if (meant == '\0') ended = true;
            else if (!ended) current += meant;
        } else if (!ended) {
            current += c;
        }
    }
    if (inToken) arguments.push_back(current);
    return arguments;
}

int readArguments(const std::string& path, std::vector<std::string>* out, ErrorInfo* error)
{
    if (checkTaskFile(path, error) != 0) return -1;
    // The name may have been given to another file since the check.
    FileFacts facts;
    std::unique_ptr<FILE, TaskFileCloser> file(openForReadingUtf8(path, &facts));
    if (!file) {
        setErrorWithSystemMessage(error, 1, 6, path);
        return -1;
    }
    if (judgeTaskFile(path, facts, error) != 0) return -1;
    // A file that grows while it is read is read no further than the limit.
    std::string text;
    char block[65536];
    size_t read = 0;
    while (text.size() <= kMaxTaskFileBytes && (read = std::fread(block, 1, sizeof block, file.get())) > 0)
        text.append(block, read);
    if (std::ferror(file.get())) {
        setErrorWithSystemMessage(error, 1, 7, path);
        return -1;
    }
    if (text.size() > kMaxTaskFileBytes) return judgeTaskFile(path, FileFacts{true, text.size()}, error);
    // Editors on some systems start a UTF-8 text with a byte-order mark.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (std::string_view(text).starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
    out->clear();
    for (const std::string_view line : splitLines(text)) {
        for (std::string& argument : splitLine(line)) out->push_back(std::move(argument));
    }
    return 0;
}

}  // namespace TaskFile

int readTaskFile(TilingJob& job, const std::string& path, ErrorInfo* error)
{
    const ThreadCLocale numericLocale;
    std::vector<std::string> arguments;
    if (TaskFile::readArguments(path, &arguments, error) != 0) return -1;
    std::vector<const char*> pointers;
    pointers.reserve(arguments.size());
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    return parseArguments(job, static_cast<int>(pointers.size()), pointers.data(), error) == 0 ? 0 : -1;
}
