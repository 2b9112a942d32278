// The preparation of a task's job, asked for by the output pages and NEXT:
// it runs on a worker over a copy of the job (job_preparation.h); the
// figures of the newest one asked for are applied to the job, its inputs and
// the pages' models when they come.

#include <utility>

#include "app/framework/detached_work.h"
#include "job/inputs/input.h"
#include "job/vector/vector_input.h"
#include "job/vector/vector_layer.h"
#include "tasks/job_preparation.h"
#include "tasks/layers/output_layers_service.h"
#include "tasks/output/tiler_vector_service.h"
#include "tasks/task.h"
#include "tasks/tiler_service.h"

namespace {

bool prepared(const JobPreparationOutcome& outcome) { return outcome.made && outcome.result == 0; }

}  // namespace

void TilerService::reInit()
{
    // While the task renders its job belongs to the render thread.
    if (!job_ || !jobIsFree()) return;
    startPreparation();
}

void TilerService::reInitUnlessApplying()
{
    // The zooms a preparation brought are its own figures: no new one.
    if (!applyingPlan_) reInit();
}

void TilerService::setPreparing(bool preparing)
{
    if (preparing == preparing_) return;
    preparing_ = preparing;
    emit preparingChanged(preparing);
}

void TilerService::startPreparation()
{
    const unsigned long long generation = ++*preparationGeneration_;
    setPreparing(true);
    auto counter = preparationGeneration_;
    runDetached(
        this,
        [snapshot = takeJobSnapshot(*job_), generation, counter]() mutable {
            return prepareJobSnapshot(std::move(snapshot), generation,
                                      [counter, generation] { return counter->load() != generation; });
        },
        [this](std::shared_ptr<const JobPreparationOutcome> outcome) { takePreparation(outcome); });
}

void TilerService::forgetPreparation()
{
    // A preparation still on its way was of the job as it was.
    ++*preparationGeneration_;
    preparation_.reset();
    setPreparing(false);
    if (std::exchange(outputRequested_, false)) emit outputFileChosen(false);
}

void TilerService::takePreparation(const std::shared_ptr<const JobPreparationOutcome>& outcome)
{
    // A newer preparation was asked for: its figures are the ones to show.
    if (outcome->generation != preparationGeneration_->load()) return;
    setPreparing(false);
    const bool outputRequested = std::exchange(outputRequested_, false);
    if (!job_ || !jobIsFree()) {
        if (outputRequested) emit outputFileChosen(false);
        return;
    }
    preparation_ = outcome;
    // A failed preparation's figures are those of a job it gave up on: the
    // inputs keep the zooms of the last one that succeeded.
    if (prepared(*outcome)) applyInputFigures(*outcome);
    applyAutomaticLayers(*outcome);
    refreshFromPreparation(*outcome);
    if (outputRequested) emit outputFileChosen(prepareForOutput(*outcome) && chooseOutputFile());
}

Input* TilerService::heldInput(const JobPreparationOutcome& outcome, int position) const
{
    if (position < 0 || position >= static_cast<int>(outcome.snapshotInputs.size())) return nullptr;
    const Input* wanted = outcome.snapshotInputs[static_cast<size_t>(position)];
    for (int i = 0; i < job_->inputCount(); ++i) {
        if (job_->input(i) == wanted) return job_->input(i);
    }
    return nullptr;  // removed since
}

void TilerService::applyInputFigures(const JobPreparationOutcome& outcome)
{
    for (int position = 0; position < static_cast<int>(outcome.inputs.size()); ++position) {
        const JobPreparationOutcome::InputFigures& figures = outcome.inputs[static_cast<size_t>(position)];
        Input* input = heldInput(outcome, position);
        if (!input || input->path() != figures.path) continue;
        Input::Prepared& prepared = input->prepared();
        prepared.nativeMinZoom = figures.nativeMinZoom;
        prepared.nativeMaxZoom = figures.nativeMaxZoom;
        prepared.minZoom = figures.minZoom;
        prepared.maxZoom = figures.maxZoom;
    }
}

void TilerService::applyAutomaticLayers(const JobPreparationOutcome& outcome)
{
    for (const JobPreparationOutcome::AutomaticLayer& automatic : outcome.automaticLayers) {
        const Input* input = heldInput(outcome, automatic.input);
        VectorInput* vector = input ? input->vectorInput() : nullptr;
        if (!vector || automatic.layer >= vector->layerCount()) continue;
        VectorLayer* layer = vector->layer(automatic.layer);
        // A link the user made meanwhile stands.
        if (layer->name() != automatic.name || layer->childCount() != 0) continue;
        ErrorInfo error;
        if (!job_->outputLayerForSource(layer, automatic.name, &error))
            qWarning("TilerService: %s", errorMessage(&error));
    }
}

void TilerService::refreshFromPreparation(const JobPreparationOutcome& outcome)
{
    readTexts();
    // A failed preparation has no zoom levels: the members keep theirs.
    if (prepared(outcome)) {
        applyingPlan_ = true;
        if (outcome.plan.minZoom != minGlobalZoom_) {
            minGlobalZoom_ = outcome.plan.minZoom;
            emit minGlobalZoomChanged(minGlobalZoom_);
        }
        if (outcome.plan.maxZoom != maxGlobalZoom_) {
            maxGlobalZoom_ = outcome.plan.maxZoom;
            emit maxGlobalZoomChanged(maxGlobalZoom_);
        }
        applyingPlan_ = false;
    }
    emit modelChanged();
    checkUseGlobalZoom();
    if (!task_) return;
    // The preparation gave unrouted source layers output layers of their own.
    task_->outputLayers()->loadJobLayers();
    if (vectorConversion_) task_->tilerVectorService()->refreshCompression();
}

double TilerService::plannedTileCount() const { return preparation_ ? preparation_->plan.tileCount : 0.0; }

double TilerService::resolutionAtZoom(int zoom) const
{
    return ::resolutionAtZoom(preparation_ ? preparation_->grid : TileGrid{}, zoom);
}
