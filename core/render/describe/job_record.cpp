/*
 * Turns a job into compact JSON and names what differs between two such texts. Writing starts from
 * the job's task text, cuts it into the global part and one section per input, drops the ignored
 * option words and puts hashes where arguments name local files or addresses. Comparing groups
 * options by their word, so the answer lists words, not values. identifyInputs works out the same
 * content hashes ahead of jobRecordText; without an InputIdentityMemo alive on the calling thread
 * around both, the files are read twice.
 */
#include "render/describe/job_record.h"

#include <cpl_json.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "job/inputs/input.h"
#include "job/tasks/task_file.h"
#include "job/tiling_job.h"
#include "job/watermark_image.h"
#include "render/describe/input_identity.h"

namespace {

// Words of options that cannot change a tile's bytes.
const std::set<std::string_view> kIgnoredWords = {
    "-P",           "-ecw_maxmem", "-work_dir",           "-name",                  "-description",
    "-legend",      "-attribution", "-store",             "-group_base",            "-group_increment",
    "-cluster_toptile", "-mbtiles_compatible", "-no_mbtiles_compatible", "-srs_epsg", "-no_srs_epsg"};

// Inputs whose hashing takes long enough to be seen (about a tenth of a
// second or more) show it as progress.
constexpr uint64_t kShownHashBytes = 128ull * 1024 * 1024;

std::string geometryIdentity(const Cutline* cutline)
{
    if (!cutline || !cutline->geometry) return "geometry:none";
    std::string wkb(static_cast<size_t>(cutline->geometry->WkbSize()), '\0');
    // Byte order and WKB variant are fixed here, because the hash covers the raw bytes: the same
    // geometry has to give the same text on every machine, and changing either would make stored
    // records differ.
    cutline->geometry->exportToWkb(wkbNDR, reinterpret_cast<unsigned char*>(wkb.data()), wkbVariantIso);
    return "geometry:" + sha256Hex(wkb);
}

std::string watermarkIdentity(const TilingJob& job)
{
    const auto image = job.watermarkImage();
    if (!image) return "image:none";
    const std::string_view pixels(reinterpret_cast<const char*>(image->pixels.data()), image->pixels.size());
    // Width and height stand beside the hash because the pixel bytes alone do not tell the shape:
    // a 2x8 and a 4x4 image can hold the same bytes.
    return "image:" + std::to_string(image->width) + "x" + std::to_string(image->height) + ":" + sha256Hex(pixels);
}

// One option of a task line: its word and its arguments as written.
struct LineOption {
    std::string word;
    std::vector<std::string> arguments;
};

// The raw arguments of a line: quoted parts stay quoted.
std::vector<std::string> rawTokens(std::string_view line)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        const size_t start = i;
        if (line[i] == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                // A backslash takes the next character with it, so an escaped quote does not end
                // the quoted part.
                if (line[i] == '\\') ++i;
            }
            // Steps over the closing quote. With an unclosed quote, or a backslash as the last
            // character, i already stands at or past the end, and the clamp keeps the next pass
            // and the substr within the line.
            i = std::min(i + 1, line.size());
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        }
        tokens.emplace_back(line.substr(start, i - start));
    }
    return tokens;
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : " ") + part;
    return text;
}

bool isOptionWord(const std::string& token)
{
    // The letter after the dash tells options from negative numbers: "-b" begins an option, "-3.5"
    // stays an argument. A quoted token begins with its quote and so is an argument too.
    return token.size() > 1 && token[0] == '-' && std::isalpha(static_cast<unsigned char>(token[1]));
}

// A line may hold several options ("-color_gamma 2 2 2 -color_saturation 0").
std::vector<LineOption> lineOptions(std::string_view line)
{
    std::vector<LineOption> options;
    for (std::string& token : rawTokens(line)) {
        // The first token becomes a word whatever it looks like, so options.back() has an element
        // to refer to.
        if (isOptionWord(token) || options.empty()) options.push_back({token, {}});
        else options.back().arguments.push_back(std::move(token));
    }
    return options;
}

// What stands in the record for the arguments that name local things.
struct Identities {
    std::string cutline;  // of the cutline the lines' -cutline or -cutline_proj loaded
    std::string watermark;
};

void addOptions(CPLJSONArray& out, std::string_view text, const Identities& identities)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its line feed; start then becomes size + 1 and the loop ends.
        if (end == std::string_view::npos) end = text.size();
        for (LineOption& option : lineOptions(text.substr(start, end - start))) {
            if (kIgnoredWords.count(option.word)) continue;
            // The word alone, or with IGNORE, loads no geometry and is kept as written. Otherwise
            // the whole argument list gives way to the hash, so no path reaches the record.
            const bool loadedCutline = (option.word == "-cutline" || option.word == "-cutline_proj") &&
                                       !option.arguments.empty() && option.arguments.front() != "IGNORE";
            if (loadedCutline) option.arguments = {identities.cutline};
            else if (option.word == "-watermark") option.arguments = {identities.watermark};
            else if (option.word == "-wmts") option.arguments = {"address:" + sha256Hex(joined(option.arguments))};
            out.Add(option.arguments.empty() ? option.word : option.word + " " + joined(option.arguments));
        }
        start = end + 1;
    }
}

// The lines of each input in the task text after the global part: each
// input begins with its quoted path on a line of its own.
std::vector<std::string> inputSections(const TilingJob& job, std::string_view rest)
{
    std::vector<std::string> sections;
    size_t position = 0;
    for (int i = 0; i < job.inputCount(); ++i) {
        const Input* input = job.inputAtDrawingPosition(i);
        // A missing input adds no section, which leaves the list shorter than the input count;
        // jobRecordText relies on that.
        if (!input) continue;
        const std::string heading = TaskFile::quoted(input->path()) + "\n";
        if (rest.compare(position, heading.size(), heading) != 0) return {};
        position += heading.size();
        size_t end = rest.size();
        if (const Input* next = i + 1 < job.inputCount() ? job.inputAtDrawingPosition(i + 1) : nullptr) {
            const std::string nextHeading = "\n" + TaskFile::quoted(next->path()) + "\n";
            // The search starts on the line feed that ends this input's own heading. An input
            // without options is followed at once by the next heading, which is then found at
            // position - 1 and gives an empty section.
            const size_t found = rest.find(nextHeading, position - 1);
            if (found == std::string_view::npos) return {};
            // The line feed in front of the next heading still belongs to this section; the next
            // pass expects to begin exactly at the quoted path.
            end = found + 1;
        }
        sections.emplace_back(rest.substr(position, end - position));
        position = end;
    }
    return sections;
}

// Option words with their items in order, so that repeated options (-wo, -b)
// compare as a whole.
std::map<std::string, std::vector<std::string>> byWord(const CPLJSONArray& options)
{
    std::map<std::string, std::vector<std::string>> words;
    for (int i = 0; i < options.Size(); ++i) {
        const std::string item = options[i].ToString();
        // An option without arguments has no space, so find gives npos and substr keeps the whole
        // item as the word.
        words[item.substr(0, item.find(' '))].push_back(item);
    }
    return words;
}

void differingWords(const CPLJSONArray& stored, const CPLJSONArray& wanted, const std::string& suffix,
                    std::vector<std::string>& out)
{
    const auto storedWords = byWord(stored);
    const auto wantedWords = byWord(wanted);
    std::set<std::string> words;
    for (const auto& [word, items] : storedWords) words.insert(word);
    for (const auto& [word, items] : wantedWords) words.insert(word);
    // Walks the union of both sides in sorted order, so a word present on one side only also
    // counts as different, and each word is named once however many of its items differ. The order
    // of repeats matters: "-b 1", "-b 2" against "-b 2", "-b 1" differs.
    for (const std::string& word : words) {
        const auto a = storedWords.find(word);
        const auto b = wantedWords.find(word);
        const bool same = a != storedWords.end() && b != wantedWords.end() && a->second == b->second;
        if (!same) out.push_back(word + suffix);
    }
}

// None for a WMTS job: its input is a service description read over the
// network, known by its address.
std::optional<std::string> contentIdentityOf(const TilingJob& job, const Input& input, const HashProgress& progress)
{
    if (job.wmtsUrl(nullptr) == 0) return std::string();
    return inputContentIdentity(input.path(), input.isVector(), progress);
}

// The same input: the same content when the stored record knows it (records
// from before it was kept hold only the ends), and the same ends.
bool sameInput(const CPLJSONObject& stored, const CPLJSONObject& wanted)
{
    if (stored.GetString("input") != wanted.GetString("input")) return false;
    const CPLJSONObject storedContent = stored.GetObj("content");
    // A stored content hash against a wanted record that has none compares with an empty text and
    // so counts as another input.
    return !storedContent.IsValid() || storedContent.ToString() == wanted.GetString("content");
}

}  // namespace

bool identifyInputs(const TilingJob& job)
{
    const int count = job.inputCount();
    for (int i = 0; i < count; ++i) {
        const Input* input = job.inputAtDrawingPosition(i);
        if (!input) continue;
        int shownPercent = -1;
        const auto told = [&](uint64_t done, uint64_t total) {
            // The maximum avoids a division by zero when all files are empty.
            const int percent = static_cast<int>(100 * done / std::max<uint64_t>(total, 1));
            // The hash calls back after every chunk; reporting only a changed percentage keeps a
            // file of 1 GiB, read in 1024 chunks, to at most 101 reports.
            if (total >= kShownHashBytes && percent != shownPercent) {
                shownPercent = percent;
                // Each input takes an equal share of 100 whatever its size: the second of three
                // inputs, half read, shows 150 of 300.
                job.reportProgress(kStageOpening, 100.0 * i + percent, 100.0 * count);
            }
            return job.isCancelled();
        };
        // Only an empty optional means stopped. An empty text, as for a WMTS job, is an answer and
        // the loop goes on.
        if (!contentIdentityOf(job, *input, told)) return false;
    }
    return true;
}

std::string jobRecordText(const TilingJob& job)
{
    std::string global, whole;
    if (TaskFile::globalText(job, &global, nullptr) != 0 || TaskFile::toText(job, &whole, nullptr) != 0) return {};
    // The task text has to begin with exactly the global text, since the cut below is made by
    // length alone.
    if (whole.compare(0, global.size(), global) != 0) return {};
    const std::vector<std::string> sections = inputSections(job, std::string_view(whole).substr(global.size()));
    // Besides a heading that did not match, this catches missing inputs, so the loop below can use
    // each input pointer without a null check.
    if (static_cast<int>(sections.size()) != job.inputCount()) return {};

    CPLJSONObject record;
    CPLJSONArray globalOptions;
    addOptions(globalOptions, global, {geometryIdentity(job.cutline()), watermarkIdentity(job)});
    record.Add("options", globalOptions);
    CPLJSONArray inputs;
    for (int i = 0; i < job.inputCount(); ++i) {
        const Input* input = job.inputAtDrawingPosition(i);
        CPLJSONObject entry;
        entry.Add("input", inputEndsIdentity(input->path()));
        // Without a progress callback nothing can stop the hashing, however long it takes.
        const std::string content = contentIdentityOf(job, *input, {}).value_or(std::string());
        // The key is left out rather than written empty, because sameInput takes a missing key in
        // a stored record as "not known" and then compares the ends alone.
        if (!content.empty()) entry.Add("content", content);
        CPLJSONArray options;
        addOptions(options, sections[static_cast<size_t>(i)], {geometryIdentity(input->explicitCutline()), {}});
        entry.Add("options", options);
        inputs.Add(entry);
    }
    record.Add("inputs", inputs);
    return record.Format(CPLJSONObject::PrettyFormat::Plain);
}

std::string jobRecordDifferences(const std::string& stored, const std::string& wanted,
                                 const std::vector<std::string>& inputNames)
{
    CPLJSONDocument storedDocument, wantedDocument;
    if (!wantedDocument.LoadMemory(wanted)) return {};
    // Text that parses but is not an object, such as a bare number or an array, is refused as
    // well.
    if (!storedDocument.LoadMemory(stored) || storedDocument.GetRoot().GetType() != CPLJSONObject::Type::Object)
        return "its job record is unreadable";
    const CPLJSONObject a = storedDocument.GetRoot();
    const CPLJSONObject b = wantedDocument.GetRoot();
    std::vector<std::string> differences;
    differingWords(a.GetArray("options"), b.GetArray("options"), "", differences);
    const CPLJSONArray storedInputs = a.GetArray("inputs");
    const CPLJSONArray wantedInputs = b.GetArray("inputs");
    if (storedInputs.Size() != wantedInputs.Size()) {
        differences.push_back("the inputs (" + std::to_string(storedInputs.Size()) + " in the tile set, " +
                              std::to_string(wantedInputs.Size()) + " in this job)");
    }
    // Inputs are compared by position, as far as both sides reach: with 2 stored and 3 wanted, the
    // first two are still checked after the count is named. Two swapped inputs both show as other
    // files.
    for (int i = 0; i < std::min(storedInputs.Size(), wantedInputs.Size()); ++i) {
        const std::string number = std::to_string(i + 1);
        if (!sameInput(storedInputs[i], wantedInputs[i])) {
            const bool named = static_cast<size_t>(i) < inputNames.size();
            differences.push_back("input " + number + " is another file" +
                                  (named ? " (" + inputNames[static_cast<size_t>(i)] + ")" : std::string()));
        }
        differingWords(storedInputs[i].GetArray("options"), wantedInputs[i].GetArray("options"),
                       " of input " + number, differences);
    }
    std::string text;
    for (const std::string& difference : differences) text += (text.empty() ? "" : ", ") + difference;
    return text;
}
