#pragma once
// The background loader of one task's inputs and task files: adding dropped
// files and folders, adding tile sets to a merge, reading a task file and the
// bulk removals. The slow work (listing folders, probing and opening files)
// runs on this thread; every change of an interface-thread object is handed
// to the interface thread, in order, and the loader waits for it.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

#include "sources/inputs/loading/loading_thread_service_interface.h"

struct ErrorInfo;
class HandOffGate;
class LoadingPeers;
class TilingJob;

class LoadingThreadService : public LoadingThreadServiceInterface {
    Q_OBJECT

public:
    enum Action {
        AddFiles = 0,
        AddTilesets = 1,
        ReadTaskFile = 2,
        RemoveSelected = 3,
        ClearMergeList = 4,
        RemoveAll = 5,
        Reset = 6,
    };
    Q_ENUM(Action)

    explicit LoadingThreadService(QObject* parent = nullptr);
    // Stops a run in progress (as when quitting) and joins the thread.
    ~LoadingThreadService() override;

    bool isLoading() const override { return isLoading_; }
    bool isCancelling() const override { return isCancelling_; }
    // The parameters of the run in progress (or of the last run).
    int action() const { return current_.action; }
    bool fullModal() const { return fullModal_; }
    bool appStart() const { return current_.appStart; }
    QList<QUrl> urlList() const { return current_.urlList; }
    QString projectPath() const { return current_.projectPath; }
    static bool isFullModalAction(int action);

    // Starts a run of the action set before. A request made while a run is in
    // progress is kept and runs once the current run has finished.
    void startLoading();

    // Reads the task file of projectPath on the calling thread (the loading
    // thread, when a task file is given at start-up). True when it was read.
    bool loadTaskFile();

    // Runs `work` on the interface thread and returns once it has run. False,
    // without running it, when the service is shutting down.
    bool handOff(const std::function<void()>& work);

    // Whether this run has been asked to stop (abort or shutdown).
    bool interrupted() const;

    // Ends a run in progress as when quitting (no roll-back), drops the
    // requests waiting for it and joins the thread, waiting at most
    // stopBoundMs: a run that waits in the open of a file (a FIFO that no
    // check saw) may never end, and must not keep the program from quitting.
    // True once the thread has ended; false while it still runs, and then
    // this service and every object the run uses must outlive it (they are
    // left to the end of the process). Called before the task deletes its
    // services and by the destructor.
    bool stop();
    static constexpr int stopBoundMs = 5000;

    // Puts other peers in place of the task's services (tests).
    void setPeers(std::unique_ptr<LoadingPeers> peers);

public slots:
    void setAction(int action);
    void setUrlList(const QList<QUrl>& urlList);
    void setProjectPath(const QString& path);
    void setAppStart(bool appStart);
    void setIsLoading(bool loading) override;
    void setIsCancelling(bool cancelling) override;
    void abort(bool quitApp = false) override;

protected:
    void run() override;

private slots:
    void finish();

private:
    struct Request {
        int action = 0;
        QList<QUrl> urlList;
        QString projectPath;
        bool appStart = false;
    };

    void startRun(const Request& request);
    LoadingPeers& peers();
    bool onUi(const std::function<void()>& work);
    int inputRows();

    // The runs, on the loading thread.
    bool addFiles(const QList<QUrl>& urls, bool inFolder);
    void addTilesets(const QList<QUrl>& urls, bool inFolder);
    // Opens the file here and adds it, or has the list refuse it with what
    // its open said; a `refusal` (why it is not opened) is taken instead of
    // opening it.
    void insertFile(const QString& path, bool quietMode, ErrorInfo* refusal);
    QList<QUrl> walkFolder(const QString& path);
    void rollBack(int initialRows);
    bool readTaskFile();
    bool insertTaskInputs(TilingJob* job);
    void resetAfterTaskFile(bool refreshSelection);
    void summarize(bool inFolder, bool folderMet, bool multiple, int added);
    void reportFailures(int added);

    Request staged_;   // what the setters wrote, for the next start
    Request current_;  // the run in progress
    bool fullModal_ = false;
    QStringList failures_;
    bool isLoading_ = false;
    bool isCancelling_ = false;
    bool abandoned_ = false;  // stop() gave up waiting for the thread
    std::atomic<bool> quitApp_{false};
    QString summaryTitle_;
    QString summaryMessage_;

    QSet<QString> walked_;  // canonical folders listed during this run

    QList<Request> pending_;
    std::unique_ptr<LoadingPeers> peers_;
    std::shared_ptr<HandOffGate> gate_;
};
