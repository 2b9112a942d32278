#pragma once
// The task queue: owns every task, lists the queued ones newest first (row 0
// is the task queued last) and runs them one at a time, oldest first, each
// started on a later turn of the event loop. It knows the task being edited
// (active), the task the queue page acts on (options) and the one running.

#include <functional>

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QUrl>

#include "cloud/upload_queue.h"
#include "preview/server/tile_source_provider.h"
#include "tasks/task.h"

class RenderService;
class CloudPushService;
class ErrorService;
class GeoreferencerService;

class TasksService : public QAbstractListModel, public SourceTaskQueue, public UploadQueue, public TileSourceProvider {
    Q_OBJECT
    Q_INTERFACES(SourceTaskQueue UploadQueue TileSourceProvider)
    Q_PROPERTY(int rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(Task* running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(Task* active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(Task* options READ options WRITE setOptions NOTIFY optionsChanged)
    Q_PROPERTY(int threads READ threads WRITE setThreads NOTIFY threadsChanged)
    Q_PROPERTY(int maxThreads READ maxThreads NOTIFY maxThreadsChanged)
    Q_PROPERTY(QString queueMessage READ queueMessage WRITE setQueueMessage NOTIFY queueMessageChanged)

public:
    // Flag bits of tasks(). The last two are the older names of the first
    // two bits the settings service uses.
    enum TaskSelection {
        ListedTasks = 1,
        PendingTasks = 2,
        ActiveTask = 4,
        QueuedNotStarted = PendingTasks,
        BeingEdited = ActiveTask,
    };

    enum Roles {
        TypeRole = 256,
        StatusRole = 257,
        StatusCodeRole = 258,
        ProcessingRole = 259,
        UploadRole = 260,
        OptionsRole = 261,
    };

    // Opens a folder in the desktop's file browser; true on success.
    using UrlOpener = std::function<bool(const QUrl&)>;

    explicit TasksService(QObject* parent = nullptr);
    ~TasksService() override;

    // Model.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

    int rows() const { return rowCount(); }
    Task* running() const { return running_; }
    // The task being edited, or null.
    virtual Task* active() const;
    SourceTask* activeSourceTask() const override { return active(); }
    SourceTask* runningSourceTask() const override { return running(); }
    Task* options() const { return options_; }
    int threads() const { return threads_; }
    int maxThreads() const;
    QString queueMessage() const { return queueMessage_; }

    // The queue as the lower floors see it: the cloud push and the "gdal" scheme.
    UploadTask* runningUpload() const override { return running(); }
    UploadTask* activeUpload() const override { return active(); }
    UploadTask* optionsUpload() const override { return options(); }
    Lookup tileSource(const QString& uid) const override;

    int runningRow() const { return runningRow_; }
    Task* lastStarted() const { return lastStarted_; }
    bool quitting() const { return quitting_; }
    // The listed tasks, newest first.
    const QList<Task*>& taskList() const { return tasks_; }

    // Set-up after every global service exists.
    virtual void initServices();
    // The admission rule for one more task.
    bool canEnqueue();
    // List removal with its bookkeeping; the running task is refused.
    void removeTask(Task* task);
    // The tasks selected by the flag bits of TaskSelection.
    virtual QList<Task*> tasks(int flags) const;
    // The task a support report describes.
    Task* taskForReport() const;
    // The start of the upload stage of the running task.
    void startUpload();

    // After the event loop ended on a quit: lets the running worker end,
    // turning the event loop for at most timeoutMs. False when it did not.
    bool waitForRunningTask(int timeoutMs);
    // After the event loop ended on a quit: stops the loading of every task,
    // waiting a bounded time for each (a loading that waits in the open of a
    // file is left to the end of the process).
    void stopLoading();

    // Replaces the desktop's URL handler (tests).
    void setUrlOpener(UrlOpener opener);

public slots:
    // Makes a new task (workflow None) the task being edited, if admitted.
    virtual bool newTask(bool notify = true);
    void enqueueActiveTask();
    void setActive(Task* task);
    void setOptions(Task* task);
    void removeActiveTask();
    void removeOptionsTask();
    void editOptionsTask();
    void loadTask();
    QString optionsTaskReport() const;
    void openOutputFolder();
    // Looks at a finished task's output (a file or a folder) off the
    // window's thread, since opening a tile set may wait on a file beside
    // it, and answers by outputChecked with the number this call returns.
    int checkOutput(const QString& path);
    bool hasUploadToCloud(int cloud) const;
    // At least one queued task has not started.
    virtual bool hasPendingTasks() const;
    void setThreads(int threads);
    void setQueueMessage(const QString& queueMessage);

    void setRunning(Task* task);
    void resume();
    // Asks the running task to stop; appQuit when the program closes.
    virtual void cancelProcessing(bool appQuit = false);
    void onProcessingFinished();
    void finishProcessing();
    void onProcessingFailed();
    void onUploadingFinished() override;
    void onUploadingFailed() override;
    void onUploadingCancelled() override;
    void setVLUplodProcessing(int progress) override;
    void updateRunningProgress();

signals:
    void rowsChanged();
    void runningChanged(Task* running);
    void activeChanged(Task* active);
    void optionsChanged(Task* options);
    void threadsChanged(int threads);
    void maxThreadsChanged();
    void queueMessageChanged(QString queueMessage);
    void taskCreated();
    // The answer to checkOutput(ticket): the output is no longer on disk;
    // it is still a tile set with tiles the preview can show (not a file put
    // in its place, nor a tile set emptied of tiles); the text refusing a
    // file beside it that SQLite would wait on, its journal (else empty).
    void outputChecked(int ticket, bool missing, bool holdsTiles, const QString& refusal);

private:
    int rowOf(const Task* task) const;
    void emitRowChanged(const Task* task, const QList<int>& roles);
    void connectRunning(Task* task);
    void disconnectRunning(Task* task);
    void scheduleResume();
    void endTask();
    bool startProcessing(Task* task);
    QString otherTaskWithOutput(const Task* task) const;
    void restoreEdited(Task* task);
    QVariant displayText(const Task* task) const;
    QVariant typeText(const Task* task) const;
    QVariant processingText(const Task* task) const;
    QVariant uploadText(const Task* task) const;

    QList<Task*> tasks_;
    Task* active_ = nullptr;
    Task* options_ = nullptr;
    Task* running_ = nullptr;
    int runningRow_ = -1;
    Task* lastStarted_ = nullptr;
    int threads_ = 0;
    QString queueMessage_;
    bool quitting_ = false;
    // Set by the first application-quit cancel; resume starts nothing after.
    bool appQuitRequested_ = false;
    int lastOutputCheck_ = 0;
    RenderService* renderService_ = nullptr;
    CloudPushService* cloudPushService_ = nullptr;
    ErrorService* errorService_ = nullptr;
    GeoreferencerService* georeferencerService_ = nullptr;
    UrlOpener urlOpener_;
    QList<QMetaObject::Connection> runningConnections_;

    // Where an edited task stood in the list, for a back-out of the edit.
    struct EditedPlace {
        Task* task = nullptr;
        bool started = false;
        QList<Task*> olderTasks;  // the listed tasks below it, nearest first
        QString id;
        bool wasRendering = false;
    };
    EditedPlace editedPlace_;
};
