/*
 * Writes a job out as text next to a fresh job, and later parses that text into the fresh job,
 * prepares it and copies the findings into plain values. The steps have a fixed order: the
 * unlinked source layers are noted after the text is read and before the job is prepared, because
 * automatic layers are found by comparing the two states. Input positions are what tie the
 * findings back to the task's own inputs. The outcome owns its values, since the job they come
 * from ends with the call.
 */
#include "tasks/job_preparation.h"

#include <string_view>
#include <utility>

#include "job/inputs/input.h"
#include "job/tasks/task_file.h"
#include "job/vector/vector_input.h"
#include "job/vector/vector_layer.h"
#include "render/sqlite/named_store_bound.h"

namespace {

// The watermark lines are left out: preparing draws no watermark, and its
// image would be read again at every preparation.
bool preparationNeedsLine(std::string_view line)
{
    // The space closing each prefix ends the option's name, so `-watermark_text ` needs a test of
    // its own and a longer option that merely begins the same way is kept.
    return !line.starts_with("-watermark ") && !line.starts_with("-watermark_text ");
}

// Flattens the words of the kept lines into one argument list. A last line without a line feed
// still counts: for "a\nb" the lines start at 0 and 2, and the next start, 4, lies past the size
// of 3 and ends the loop.
std::vector<std::string> taskArguments(const std::string& text)
{
    std::vector<std::string> arguments;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        if (preparationNeedsLine(line)) {
            for (std::string& argument : TaskFile::splitLine(line)) arguments.push_back(std::move(argument));
        }
        start = end + 1;
    }
    return arguments;
}

int readSnapshotText(TilingJob& job, const std::string& text, ErrorInfo* error)
{
    const std::vector<std::string> arguments = taskArguments(text);
    // These pointers borrow the strings' own buffers, so `arguments` must stay alive and unchanged
    // until the parse has returned.
    std::vector<const char*> pointers;
    pointers.reserve(arguments.size());
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    if (job.parseArguments(static_cast<int>(pointers.size()), pointers.data(), error) != 0) return -1;
    // The graphical program keeps a task whose file went missing; a copy
    // without that input would plan another job: its opening error stands.
    std::vector<std::string> missing;
    if (job.invalidInputPaths(&missing) != 0 && !missing.empty()) {
        // The path is added again for the sake of the error this reports; if the call fails
        // without filling `error`, one carrying the path is set instead.
        if (!job.addInput(missing.front(), error) && !hasError(error)) setError(error, 3, 0, missing.front());
        return -1;
    }
    return 0;
}

// The source layers without a link yet, per input: those the preparation
// links are the automatic ones.
std::vector<std::vector<bool>> unlinkedLayers(const TilingJob& job)
{
    // Every input gets an entry, so the outer index stays the input's position; an input without
    // vector data keeps an empty list.
    std::vector<std::vector<bool>> unlinked(static_cast<size_t>(job.inputCount()));
    for (int i = 0; i < job.inputCount(); ++i) {
        const VectorInput* vector = job.input(i)->vectorInput();
        for (int l = 0; vector && l < vector->layerCount(); ++l)
            unlinked[static_cast<size_t>(i)].push_back(vector->layer(l)->childCount() == 0);
    }
    return unlinked;
}

// A layer is automatic when it had no child before preparing and has one now: flags {true, false}
// with both layers linked afterwards give layer 0 alone. Inputs or layers beyond the recorded
// flags are passed over, as there is no earlier state to compare them with.
void collectAutomaticLayers(const TilingJob& job, const std::vector<std::vector<bool>>& unlinked,
                            JobPreparationOutcome* outcome)
{
    for (int i = 0; i < job.inputCount() && i < static_cast<int>(unlinked.size()); ++i) {
        const VectorInput* vector = job.input(i)->vectorInput();
        const std::vector<bool>& before = unlinked[static_cast<size_t>(i)];
        for (int l = 0; vector && l < vector->layerCount() && l < static_cast<int>(before.size()); ++l) {
            const VectorLayer* layer = vector->layer(l);
            if (!before[static_cast<size_t>(l)] || layer->childCount() == 0) continue;
            // The preparation names a source layer's own output layer after it.
            outcome->automaticLayers.push_back({i, l, layer->name()});
        }
    }
}

void collectInputFigures(const TilingJob& job, JobPreparationOutcome* outcome)
{
    // Figures match the snapshot's inputs by position alone. With three inputs named and two
    // opened, the second figure could belong to the third input, so a differing count records
    // none.
    if (job.inputCount() != static_cast<int>(outcome->snapshotInputs.size())) return;
    for (int i = 0; i < job.inputCount(); ++i) {
        const Input& input = *job.input(i);
        const Input::Prepared& prepared = input.prepared();
        outcome->inputs.push_back(
            {input.path(), prepared.nativeMinZoom, prepared.nativeMaxZoom, prepared.minZoom, prepared.maxZoom});
    }
}

}  // namespace

JobSnapshot takeJobSnapshot(const TilingJob& job)
{
    JobSnapshot snapshot;
    ErrorInfo error;
    snapshot.made = TaskFile::toText(job, &snapshot.text, &error) == 0;
    for (int position = 0; position < job.inputCount(); ++position) {
        if (const Input* input = job.inputAtDrawingPosition(position)) snapshot.inputs.push_back(input);
    }
    snapshot.job = TilingJob::create();
    // Copied on the calling side, so that the worker never has to touch the task's own job.
    snapshot.job->copyApplicationOptions(job);
    return snapshot;
}

std::shared_ptr<const JobPreparationOutcome> prepareJobSnapshot(JobSnapshot snapshot, unsigned long long generation,
                                                                std::function<bool()> superseded)
{
    auto outcome = std::make_shared<JobPreparationOutcome>();
    outcome->generation = generation;
    outcome->snapshotInputs = std::move(snapshot.inputs);
    // The outcome is never null: here `made` stays false, while a failed read further down leaves
    // `made` true and `result` at -1.
    if (!snapshot.made || !snapshot.job) return outcome;
    outcome->made = true;
    TilingJob& job = *snapshot.job;
    // Every file is opened under the checks the loader gives an input, a
    // tile set in an archive included.
    job.setInputCheck(checkNamedStoreDescriptionBound);
    // Both callbacks, like the input check, are set before the text is read, because reading
    // already opens the inputs.
    job.setCancelCallback([superseded] { return superseded() ? 1 : 0; });
    job.setLoadingInterruptCallback([superseded] { return superseded() ? 1 : 0; });
    if (readSnapshotText(job, snapshot.text, &outcome->error) != 0) return outcome;
    // Reading may end normally although a newer request has come in, so this is asked again before
    // the preparation starts.
    if (superseded()) return outcome;
    const std::vector<std::vector<bool>> unlinked = unlinkedLayers(job);
    outcome->result = job.prepare(&outcome->error);
    // Plan, grid and figures are collected whatever `result` says.
    outcome->plan = job.plan();
    if (const TileGrid* grid = job.preparedGrid()) {
        outcome->grid = *grid;
        outcome->gridPrepared = true;
    }
    collectInputFigures(job, outcome.get());
    collectAutomaticLayers(job, unlinked, outcome.get());
    return outcome;
}
