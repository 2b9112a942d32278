// The loader's peers in a running program: the services of the task that
// owns the loader and the global services of the registry.

#include <QPointer>
#include <QThread>

#include "app/framework/usage_events.h"
#include "app/messages/error_service.h"
#include "app/pages/page_history_service.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "job/tiling_job.h"
#include "preview/server/tile_server.h"
#include "preview/sources/base/viewer_source.h"
#include "sources/inputs/loading/loading_peers.h"
#include "sources/inputs/loading/loading_thread_service.h"
#include "sources/inputs/list/source_service.h"
#include "sources/task/source_task.h"

namespace {

// Null both when there is no registry yet and when the registry gives no T, so callers need only
// one check.
template <class T>
T* globalService()
{
    ServiceManager* registry = ServiceManager::instance();
    return registry ? registry->get<T>() : nullptr;
}

// The task's services are looked up again on each call through task(), sources() and tiler(), so a
// call that comes after the owner has gone does nothing or gives 0, false or null. Apart from
// openTileset, no method changes thread: the work runs on the thread that calls it, and the loader
// has to hand these calls to the interface thread itself.
class TaskLoadingPeers : public LoadingPeers {
public:
    // The parent is read once, here, so the loader must already have its parent. With a parent
    // that is not a SourceTask the cast gives null, and every call meant for the task does
    // nothing.
    explicit TaskLoadingPeers(LoadingThreadService* loader)
        : loader_(loader), owner_(loader->parent()), task_(qobject_cast<SourceTask*>(loader->parent()))
    {
    }

    int inputRows() override { return sources() ? sources()->rows() : 0; }
    void clearSelection() override { call(sources(), [](SourceService* s) { s->clearSelection(false); }); }
    bool insertInputSource(const QString& path, bool quietMode, Input* input) override
    {
        // False covers a missing list as well as an insertion that the list turned down.
        return sources() && sources()->insertInputSource(path, quietMode, input);
    }
    void refuseInputSource(const QString& path, bool quietMode, ErrorInfo& why) override
    {
        // Without a list the reason in `why` is dropped and nothing is reported.
        if (sources()) sources()->refuseInputSource(path, quietMode, why);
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

    int workflow() override { return task() ? task()->workflow() : 0; }
    void setWorkflow(int workflow) override
    {
        if (task()) task()->setWorkflowCode(workflow);
    }
    TilingJob* job() override { return tiler() ? tiler()->job() : nullptr; }
    void adoptJob(std::unique_ptr<TilingJob> job) override
    {
        // The job is released only when there is an output to take it. Otherwise the unique_ptr
        // still holds it and frees it on return.
        if (tiler()) tiler()->setTiler(job.release());
    }
    void setTaskLoaded(bool loaded) override
    {
        call(tiler(), [loaded](SourceTaskOutput* t) { t->setTaskLoaded(loaded); });
    }
    void resetFinalize() override { call(tiler(), [](SourceTaskOutput* t) { t->resetFinalize(); }); }
    void listInvalidPaths() override { call(tiler(), [](SourceTaskOutput* t) { t->listInvalidPaths(); }); }
    void finishTaskLoad() override { call(tiler(), [](SourceTaskOutput* t) { t->finishTaskLoad(); }); }
    void loadOutputLayer(VectorLayer* layer) override
    {
        call(task(), [layer](SourceTask* t) { t->loadOutputLayer(layer); });
    }

    int mergeRows() override { return task() ? task()->mergeRows() : 0; }
    void unselectAllTilesets() override { call(task(), [](SourceTask* t) { t->unselectAllTilesets(); }); }
    ViewerSource* openTileset(const QString& path) override
    {
        // On the loader's thread; the registry and the task are read on the
        // interface thread.
        TileServer* server = nullptr;
        QThread* home = nullptr;
        // The loader waits here until the lambda has run, so capturing locals by reference is
        // sound and both can be read right after. When handOff refuses because of a shutdown, both
        // stay null and nothing is opened.
        loader_->handOff([&] {
            server = globalService<TileServer>();
            home = owner_ ? owner_->thread() : nullptr;
        });
        // The open itself stays on the loader's thread, so a slow file does not block the
        // interface.
        ViewerSource* opened = server ? server->addSource(nullptr, path) : nullptr;
        // The tile server is global and can be found even when the owner is gone: then `opened` is
        // set while `home` is null. No thread is left to take the object, so it is deleted here.
        // Otherwise it is moved from this side, because moveToThread has to be called on the
        // thread the object currently belongs to.
        if (opened && !home) delete opened;
        else if (opened) opened->moveToThread(home);
        // Testing `home` rather than `opened` keeps the pointer deleted above from being returned.
        return home ? opened : nullptr;
    }
    bool addTileset(const QString& path, bool quiet, ViewerSource* opened, const QString& refusal) override
    {
        return task() && task()->addOpenedTileset(path, quiet, opened, refusal);
    }
    void removeAllTilesetsFinish() override { call(task(), [](SourceTask* t) { t->removeAllTilesetsFinish(); }); }

    void showMessage(int type, const QString& message, const QString& title, const QString& details) override
    {
        call(globalService<ErrorService>(),
             [&](ErrorService* e) { e->requestShowMessage(type, message, title, details); });
    }
    void showTaskFileError(ErrorInfo& error) override
    {
        call(globalService<ErrorService>(), [&error](ErrorService* e) {
            // showCoreError is given only a context, so the error has to be in the service's own
            // record before that call. The caller's `error` is changed by this.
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
    // The service pointer is evaluated once by the caller, so the pointer tested is the one used.
    template <class T, class Work>
    static void call(T* service, Work work)
    {
        if (service) work(service);
    }
    // The owning task while it lives.
    SourceTask* task() const { return owner_ ? task_ : nullptr; }
    SourceService* sources() const { return task() ? task()->sources() : nullptr; }
    SourceTaskOutput* tiler() const { return task() ? task()->output() : nullptr; }

    // Not owned; openTileset calls through it, so the loader has to outlive its peers.
    LoadingThreadService* loader_;
    // Becomes null by itself when the parent is destroyed, and so guards task_.
    QPointer<QObject> owner_;
    // A plain pointer that dangles once the parent is gone; read it only through task().
    SourceTask* task_;
};

}  // namespace

// The caller owns the result. `loader` must not be null, since the constructor reads its parent at
// once.
std::unique_ptr<LoadingPeers> makeTaskLoadingPeers(LoadingThreadService* loader)
{
    return std::make_unique<TaskLoadingPeers>(loader);
}
