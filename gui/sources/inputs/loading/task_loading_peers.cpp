// The loader's peers in a running program: the services of the task that
// owns the loader and the global services of the registry.

#include <QPointer>

#include "app/framework/usage_events.h"
#include "app/messages/error_service.h"
#include "app/pages/page_history_service.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "job/tiling_job.h"
#include "sources/inputs/loading/loading_peers.h"
#include "sources/inputs/loading/loading_thread_service.h"
#include "sources/inputs/list/source_service.h"
#include "tasks/layers/output_layers_service.h"
#include "tasks/merge/merge_tiles_service.h"
#include "tasks/task.h"
#include "tasks/tiler_service.h"

namespace {

template <class T>
T* globalService()
{
    ServiceManager* registry = ServiceManager::instance();
    return registry ? registry->get<T>() : nullptr;
}

class TaskLoadingPeers : public LoadingPeers {
public:
    explicit TaskLoadingPeers(LoadingThreadService* loader) : task_(qobject_cast<Task*>(loader->parent())) {}

    int inputRows() override { return sources() ? sources()->rows() : 0; }
    void clearSelection() override { call(sources(), [](SourceService* s) { s->clearSelection(false); }); }
    bool insertInputSource(const QString& path, bool quietMode, Input* input) override
    {
        return sources() && sources()->insertInputSource(path, quietMode, input);
    }
    void refreshFirstSelected() override { call(sources(), [](SourceService* s) { s->refreshFirstSelected(); }); }
    void removeSelectedInputs() override { call(sources(), [](SourceService* s) { s->removeSelectedInputs(); }); }
    void removeAllInputs(bool detach) override
    {
        call(sources(), [detach](SourceService* s) { s->removeAllInputs(detach); });
    }
    void rollBackInputs(int count) override
    {
        call(sources(), [count](SourceService* s) { s->rollBackInputs(count); });
    }
    void onRowsInserted() override { call(sources(), [](SourceService* s) { s->onRowsInserted(); }); }
    void onRowsRemoved() override { call(sources(), [](SourceService* s) { s->onRowsRemoved(); }); }

    int workflow() override { return task_ ? task_->workflow() : 0; }
    void setWorkflow(int workflow) override
    {
        if (task_) task_->setWorkflow(static_cast<Task::Workflow>(workflow));
    }
    TilingJob* job() override { return tiler() ? tiler()->tiler() : nullptr; }
    void adoptJob(std::unique_ptr<TilingJob> job) override
    {
        if (tiler()) tiler()->setTiler(job.release());
    }
    void setTaskLoaded(bool loaded) override { call(tiler(), [loaded](TilerService* t) { t->setTaskLoaded(loaded); }); }
    void resetFinalize() override { call(tiler(), [](TilerService* t) { t->resetFinalize(); }); }
    void listInvalidPaths() override { call(tiler(), [](TilerService* t) { t->listInvalidPaths(); }); }
    void finishTaskLoad() override
    {
        call(tiler(), [](TilerService* t) {
            t->init(false);
            t->loadAppSettings(true);
            emit t->projectChanged();
            if (TilingJob* job = t->tiler()) t->setSavedChangeCount(job->changeCountSum());
            t->setTaskLoaded(true);
            emit t->taskLoaded();
        });
    }
    void loadOutputLayer(VectorLayer* layer) override
    {
        call(task_ ? task_->outputLayers() : nullptr, [layer](OutputLayersService* o) { o->loadOutputLayer(layer); });
    }

    int mergeRows() override { return merger() ? merger()->rows() : 0; }
    void unselectAllTilesets() override { call(merger(), [](MergeTilesService* m) { m->unselectAll(true); }); }
    bool addTileset(const QString& path, bool quiet) override
    {
        return merger() && merger()->addTileset(path, quiet);
    }
    void removeAllTilesetsFinish() override
    {
        call(merger(), [](MergeTilesService* m) { m->removeAllSourcesFinish(); });
    }

    void showMessage(int type, const QString& message, const QString& title, const QString& details) override
    {
        call(globalService<ErrorService>(),
             [&](ErrorService* e) { e->requestShowMessage(type, message, title, details); });
    }
    void showTaskFileError(ErrorInfo& error) override
    {
        call(globalService<ErrorService>(), [&error](ErrorService* e) {
            swapError(e->coreError(false), &error);
            e->showCoreError(QString(), ErrorService::ContextTaskLoad);
        });
    }
    void setLastTasksPath(const QString& folder) override
    {
        call(globalService<SettingsService>(), [&folder](SettingsService* s) { s->setLastTasksPath(folder); });
    }
    void sendScreen(const QString& screen) override
    {
        call(globalService<UsageEvents>(), [&screen](UsageEvents* a) { a->sendScreen(screen); });
    }
    void finishLoadTaskPages() override
    {
        call(globalService<PageHistoryService>(), [](PageHistoryService* p) { p->finishLoadTask(); });
    }
    void resetPageHistory() override
    {
        call(globalService<PageHistoryService>(), [](PageHistoryService* p) { p->resetHistory(true); });
    }
    void startupWithFilesPages() override
    {
        call(globalService<PageHistoryService>(), [](PageHistoryService* p) { p->startupWithFiles(); });
    }

private:
    template <class T, class Work>
    static void call(T* service, Work work)
    {
        if (service) work(service);
    }
    SourceService* sources() const { return task_ ? task_->sources() : nullptr; }
    TilerService* tiler() const { return task_ ? task_->tiler() : nullptr; }
    MergeTilesService* merger() const { return task_ ? task_->merger() : nullptr; }

    QPointer<Task> task_;
};

}  // namespace

std::unique_ptr<LoadingPeers> makeTaskLoadingPeers(LoadingThreadService* loader)
{
    return std::make_unique<TaskLoadingPeers>(loader);
}
