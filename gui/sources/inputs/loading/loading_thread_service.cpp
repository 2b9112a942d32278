/*
 * Runs load requests one at a time on this object's own thread. The setters fill staged_, which
 * startLoading copies into a new run or, while one is active, appends to pending_. The run reads
 * current_ and makes its interface-thread calls through gate_; when the thread ends, finish
 * reports the outcome and starts the next waiting request. Call the setters before startLoading,
 * since later changes don't reach a request already copied.
 */
#include "sources/inputs/loading/loading_thread_service.h"

#include <QDeadlineTimer>

#include "app/messages/error_service.h"
#include "job/tiling_job.h"
#include "sources/inputs/loading/hand_off_gate.h"
#include "sources/inputs/loading/loading_peers.h"

LoadingThreadService::LoadingThreadService(QObject* parent)
    : LoadingThreadServiceInterface(parent), gate_(std::make_shared<HandOffGate>(this))
{
    // The worker emits finished, so this default connection queues finish() on the thread this
    // object lives in.
    connect(this, &QThread::finished, this, &LoadingThreadService::finish);
    // The task deletes its services after this point; the thread must not
    // outlive them.
    if (parent) connect(parent, &QObject::destroyed, this, [this] { stop(); }, Qt::DirectConnection);
}

LoadingThreadService::~LoadingThreadService()
{
    stop();
}

bool LoadingThreadService::isFullModalAction(int action)
{
    static const QList<int> fullModal{RemoveAll, RemoveSelected, Reset, ClearMergeList, AddTilesets};
    return fullModal.contains(action);
}

void LoadingThreadService::setPeers(std::unique_ptr<LoadingPeers> peers)
{
    peers_ = std::move(peers);
}

LoadingPeers& LoadingThreadService::peers()
{
    if (!peers_) peers_ = makeTaskLoadingPeers(this);
    return *peers_;
}

void LoadingThreadService::setAction(int action)
{
    staged_.action = action;
}

void LoadingThreadService::setUrlList(const QList<QUrl>& urlList)
{
    staged_.urlList = urlList;
}

void LoadingThreadService::setProjectPath(const QString& path)
{
    staged_.projectPath = path;
}

void LoadingThreadService::setAppStart(bool appStart)
{
    staged_.appStart = appStart;
}

void LoadingThreadService::setIsLoading(bool loading)
{
    if (isLoading_ == loading) return;
    isLoading_ = loading;
    emit isLoadingChanged(loading, fullModal_);
}

void LoadingThreadService::setIsCancelling(bool cancelling)
{
    if (isCancelling_ == cancelling) return;
    isCancelling_ = cancelling;
    emit isCancellingChanged(cancelling);
}

void LoadingThreadService::startLoading()
{
    if (gate_->isClosed()) return;
    // One run at a time; a request made meanwhile keeps its own data and
    // runs once the current run has finished.
    if (isLoading_ || isRunning()) {
        pending_.append(staged_);
        return;
    }
    startRun(staged_);
}

void LoadingThreadService::startRun(const Request& request)
{
    current_ = request;
    // Set before setIsLoading, which sends it along with its signal.
    fullModal_ = isFullModalAction(current_.action);
    quitApp_ = false;
    // walkFolder skips a folder already in this set, so each run must start with it empty.
    walked_.clear();
    setIsLoading(true);
    summaryTitle_.clear();
    summaryMessage_.clear();
    if (current_.action == AddFiles) {
        peers().sendScreen(current_.urlList.size() > 1 ? QStringLiteral("parse-files-multiple")
                                                       : QStringLiteral("parse-files-single"));
    }
    if (TilingJob* job = peers().job()) {
        job->setLoadingInterruptCallback([this] { return interrupted() ? 1 : 0; });
    }
    start();
}

void LoadingThreadService::abort(bool quitApp)
{
    if (!isRunning()) return;
    quitApp_ = quitApp;
    // Cancelling stops the loading as a whole, requests waiting included.
    pending_.clear();
    setIsCancelling(true);
    requestInterruption();
}

bool LoadingThreadService::stop()
{
    // After one timed-out wait, later calls, the destructor's included, return at once instead of
    // waiting again.
    if (abandoned_) return false;
    pending_.clear();
    if (isRunning()) {
        // Tells the run to end without rolling back its rows.
        quitApp_ = true;
        requestInterruption();
    }
    // Must come before the wait: a worker blocked in onUi needs the interface thread's event loop,
    // which stands still if that thread is the one waiting here, so closing the gate is what
    // releases it.
    gate_->close();
    abandoned_ = !wait(QDeadlineTimer(stopBoundMs));
    return !abandoned_;
}

bool LoadingThreadService::interrupted() const
{
    return isInterruptionRequested() || gate_->isClosed();
}

bool LoadingThreadService::handOff(const std::function<void()>& work)
{
    return gate_->run(work);
}

bool LoadingThreadService::onUi(const std::function<void()>& work)
{
    return gate_->run(work);
}

int LoadingThreadService::inputRows()
{
    // Stays 0 when the gate is closed and the call never runs.
    int rows = 0;
    onUi([&] { rows = peers().inputRows(); });
    return rows;
}

void LoadingThreadService::finish()
{
    if (gate_->isClosed()) return;
    LoadingPeers& list = peers();
    // Read after the run, which may have changed it: a refused task file ends as Reset, so it
    // resets the page history and skips the task-file steps.
    const int action = current_.action;
    if (action == ReadTaskFile) list.finishLoadTaskPages();
    if (action == Reset) list.resetPageHistory();
    if (action == ReadTaskFile) list.listInvalidPaths();
    setIsLoading(false);
    setIsCancelling(false);
    if (!summaryMessage_.isEmpty()) {
        list.showMessage(ErrorService::MessageInfo, summaryMessage_, summaryTitle_, QString());
    }
    if ((action == AddFiles || action == ReadTaskFile) && list.inputRows() > 0) list.onRowsInserted();
    if (action == AddFiles && current_.appStart) {
        list.setWorkflow(1);
        list.startupWithFilesPages();
    }
    if (action == RemoveSelected || action == RemoveAll) list.onRowsRemoved();
    // Comes last because startRun overwrites current_ and clears the summary used above. With two
    // requests waiting, the older starts now and the other after that run's finish.
    if (!pending_.isEmpty()) startRun(pending_.takeFirst());
}
