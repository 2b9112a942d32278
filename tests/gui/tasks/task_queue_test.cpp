// The queue's bookkeeping over sequences of operations. Merge tasks stand in
// for work: their processing runs until the test ends it.

#include <filesystem>

#include <QSignalSpy>
#include <QTimer>

#include "app/pages/page_history_service.h"
#include "tasks/queue_fixture.h"

namespace {

using guitest::QueueTest;

// Drives the task queue through scripted operations and compares the whole list, written as one
// line of text, after each step; the later tests check single rules such as id and report after an
// edit, removal questions, model roles and the thread count. apply() turns a step into calls on
// the queue, state() writes down what came of it, and the names map links both to the letters used
// in the scripts. Ending a task and starting the next are two events: the next one starts in an
// event-loop turn, so a script needs "~" between them. Messages are recorded and answered from the
// event loop as well.
class TaskQueue : public QueueTest {
protected:
    TaskQueue()
    {
        // The lambda runs inside the emit, so the answer is posted with a zero timer and arrives
        // once the emitting code is back in an event loop. The value of answer is read when the
        // timer fires, not when the message is shown, so a test has to set it before that. The
        // signal's last argument, the details, is dropped here.
        QObject::connect(errors, &ErrorService::showErrorMessage, errors,
                         [this](int, const QString& title, const QString& message) {
                             shown.append(title);
                             messages.append(message);
                             QTimer::singleShot(0, errors, [this] { errors->setAnswer(answer); });
                         });
    }

    // Rows newest first as name + status letter, '*' on the running task,
    // '^' on the last started one when it does not run; then the task
    // being edited.
    QString state() const
    {
        QStringList rows;
        for (Task* task : tasks->taskList()) {
            // The status value is the index into the letters, so their order has to follow the
            // status enum of Task. Two letters occur twice, so a C or an E does not tell which of
            // its two statuses a task has.
            QString row = names.value(task) + QString("QPUCFCEE").at(task->status());
            // The running task can be the last started one too; testing for running first gives it
            // '*' alone.
            if (task == tasks->running()) row += '*';
            else if (task == tasks->lastStarted()) row += '^';
            rows.append(row);
        }
        Task* active = tasks->active();
        // A '~' after the name marks a task that was taken out of the list for editing: "BU* a=A~"
        // means B runs and A is being edited, with no row of its own.
        rows.append("a=" + (active ? names.value(active) + (active->edited() ? "~" : "") : "-"));
        return rows.join(' ');
    }

    // A reverse lookup by value that gives a null pointer for an unknown name. The map keeps the
    // entries of removed tasks, so a name may be used only while its task exists.
    Task* named(const QString& name) const { return names.key(name); }

    // The tasks upload an existing tile set through the recording push
    // service, which never ends on its own: "done" ends the running one.
    // One step: "+X" queue a new task X, "new X" make X without queueing it,
    // "queue", "~" one event-loop turn, "done" the running task succeeds,
    // "-X" remove X, "edit X", "back" leave the edit, "limit" a refused new task.
    void apply(const QString& step)
    {
        // Takes what follows the first space: "edit A" gives "A". Steps such as "+A" have no space
        // and give an empty string, so their name is cut with mid(1) instead.
        const QString name = step.section(' ', 1);
        if (step.startsWith('+') || step.startsWith("new ")) {
            // A failed ASSERT leaves apply() only; the calling test goes on with its next
            // statement.
            ASSERT_TRUE(tasks->newTask());
            names.insert(tasks->active(), step.startsWith('+') ? step.mid(1) : name);
            // The workflow has to be set before the task is queued and started, because a task
            // without a type ends at once with an error.
            tasks->active()->setWorkflow(Task::Uploading);
            if (step.startsWith('+')) tasks->enqueueActiveTask();
        } else if (step == "queue") {
            tasks->enqueueActiveTask();
        } else if (step == "~") {
            turn();
        } else if (step == "done") {
            tasks->onProcessingFinished();
        } else if (step.startsWith('-')) {
            tasks->removeTask(named(step.mid(1)));
        } else if (step.startsWith("edit ")) {
            // Editing works on the options task, so the task is chosen as that first.
            tasks->setOptions(named(name));
            tasks->editOptionsTask();
        } else if (step == "back") {
            tasks->removeActiveTask();
        } else if (step == "limit") {
            EXPECT_FALSE(tasks->newTask());
            turn();
            // Using value() gives an empty string when nothing was shown, so the check fails
            // cleanly instead of reading outside the list.
            EXPECT_EQ(shown.value(shown.size() - 1), "Queued tasks limit reached");
        }
    }

    QMap<Task*, QString> names;
    QStringList shown;
    QStringList messages;
    ErrorService::UserAnswer answer = ErrorService::Yes;
};

TEST_F(TaskQueue, OperationSequences)
{
    struct Step {
        const char* operation;
        const char* state;
    };
    struct Sequence {
        const char* name;
        std::vector<Step> steps;
    };
    // Each step pairs an operation with the state after it. In the third sequence the first "edit
    // B" changes nothing while C, still pending, is the active task; after "-C" the same step
    // takes B out of the list. Backing out then depends on the old status: the pending B returns
    // as "BQ" and starts in the next turn, while in the fourth sequence the finished A returns to
    // its old place as "AF" and is not started again.
    const Sequence sequences[] = {
        {"removals above and below the running row, limit",
         {{"+A", "AQ a=A"}, {"~", "AU* a=A"}, {"+B", "BQ AU* a=B"}, {"+C", "CQ BQ AU* a=C"},
          {"limit", "CQ BQ AU* a=C"}, {"-B", "CQ AU* a=C"}, {"-A", "CQ AU* a=C"}, {"edit A", "CQ AU* a=C"},
          {"done", "CQ AF^ a=C"}, {"~", "CU* AF a=C"}, {"-A", "CU* a=C"}}},
        {"edit and queue again",
         {{"+A", "AQ a=A"}, {"~", "AU* a=A"}, {"done", "AF^ a=A"}, {"~", "AF^ a=A"}, {"+B", "BQ AF^ a=B"},
          {"~", "BU* AF a=B"}, {"edit A", "BU* a=A~"}, {"queue", "AQ BU* a=A"}, {"done", "AQ BF^ a=A"},
          {"~", "AU* BF a=A"}}},
        {"back-out of a pending task after the queue moved on",
         {{"+A", "AQ a=A"}, {"~", "AU* a=A"}, {"+B", "BQ AU* a=B"}, {"+C", "CQ BQ AU* a=C"},
          {"edit B", "CQ BQ AU* a=C"}, {"-C", "BQ AU* a=-"}, {"edit B", "AU* a=B~"}, {"done", "AF^ a=B~"},
          {"~", "AF^ a=B~"}, {"back", "BQ AF^ a=-"}, {"~", "BU* AF a=-"}}},
        {"back-out of a started task after the queue moved on",
         {{"+A", "AQ a=A"}, {"~", "AU* a=A"}, {"done", "AF^ a=A"}, {"+B", "BQ AF^ a=B"}, {"~", "BU* AF a=B"},
          {"edit A", "BU* a=A~"}, {"done", "BF^ a=A~"}, {"back", "BF^ AF a=-"}, {"~", "BF^ AF a=-"}}},
        {"back-out of the last started task",
         {{"+A", "AQ a=A"}, {"~", "AU* a=A"}, {"done", "AF^ a=A"}, {"+B", "BQ AF^ a=B"}, {"~", "BU* AF a=B"},
          {"done", "BF^ AF a=B"}, {"edit B", "AF^ a=B~"}, {"back", "BF^ AF a=-"}, {"~", "BF^ AF a=-"},
          {"+C", "CQ BF^ AF a=C"}, {"~", "CU* BF AF a=C"}}},
        {"tasks queued in the gap before resume start oldest first",
         {{"+A", "AQ a=A"}, {"~", "AU* a=A"}, {"done", "AF^ a=A"}, {"+B", "BQ AF^ a=B"},
          {"+C", "CQ BQ AF^ a=C"}, {"~", "CQ BU* AF a=C"}, {"done", "CQ BF^ AF a=C"}, {"~", "CU* BF AF a=C"}}},
        {"a new task that is left unqueued goes",
         {{"new A", "a=A"}, {"back", "a=-"}, {"~", "a=-"}}},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        for (const Step& step : sequence.steps) {
            SCOPED_TRACE(step.operation);
            apply(QString::fromLatin1(step.operation));
            EXPECT_EQ(state().toStdString(), step.state);
            // With nothing running, indexOf() finds no null task and gives -1, which runningRow()
            // has to match.
            EXPECT_EQ(tasks->runningRow(), tasks->taskList().indexOf(tasks->running()));
            // New tasks go on top, so pending ones sit above the running row: "CQ BQ AU*" has
            // running row 2 and pending tasks, "AU*" has row 0 and none. When nothing runs the row
            // is -1 and the answer is false, even for "BQ AF^".
            EXPECT_EQ(tasks->hasPendingTasks(), tasks->runningRow() > 0);
        }
        // Clear the list for the next sequence.
        if (tasks->running()) tasks->onProcessingFinished();
        // A running task refuses removal, as "-A" in the first sequence shows, so it has to be
        // ended before this loop.
        for (Task* task : tasks->taskList()) tasks->removeTask(task);
        tasks->removeActiveTask();
        turn();
        // The next sequence uses the same letters; an old entry left here could make named("A")
        // return a task that is gone.
        names.clear();
    }
}

TEST_F(TaskQueue, EditedTaskBackOutKeepsIdStatusAndReport)
{
    // The task has to run and finish before the edit, so that there is a finished status and a
    // report to bring back.
    apply("+A");
    turn();
    Task* a = named("A");
    const QString id = a->id();
    apply("done");
    const QString report = a->reportText();
    apply("edit A");
    // An edit gives the task a new id; only the back-out brings the old one back, which is why the
    // id was saved before.
    EXPECT_NE(a->id(), id);
    apply("back");
    EXPECT_EQ(a->id(), id);
    EXPECT_EQ(a->status(), Task::StateFinished);
    EXPECT_EQ(a->reportText(), report);
    EXPECT_FALSE(a->edited());
}

TEST_F(TaskQueue, EditingATaskOpensTheInputPageOfItsWorkflow)
{
    auto* pages = services.add(new PageHistoryService);
    apply("+A");
    turn();
    apply("done");
    apply("edit A");
    // The whole stack is compared, so the edit may add just this one page. It is the upload page
    // because apply("+A") sets the Uploading workflow.
    EXPECT_EQ(pages->stack(), QList<int>({PageHistoryService::UploadInputPage}));
}

TEST_F(TaskQueue, RemoveOptionsTaskRemovesOnlyOnYes)
{
    struct Case {
        ErrorService::UserAnswer answer;
        bool removed;
    };
    // Cancel and No both keep the task; each case queues and finishes an "A" of its own.
    for (const Case& c : {Case{ErrorService::Cancel, false}, Case{ErrorService::No, false},
                          Case{ErrorService::Yes, true}}) {
        SCOPED_TRACE(c.answer);
        apply("+A");
        turn();
        apply("done");
        tasks->setOptions(named("A"));
        answer = c.answer;
        tasks->removeOptionsTask();
        // There is no turn() between the call and this check, so removeOptionsTask() has to wait
        // for the posted answer itself before it returns.
        EXPECT_EQ(tasks->rows() == 0, c.removed);
        EXPECT_EQ(shown.value(shown.size() - 1), "Remove task");
        // After Cancel or No the task is still listed and has to go, or the next case would not
        // start from an empty list.
        if (tasks->rows()) tasks->removeTask(named("A"));
        turn();
        names.clear();
    }
}

TEST_F(TaskQueue, TaskWithoutTypeEndsAtOnceAndTheQueueMovesOn)
{
    ASSERT_TRUE(tasks->newTask());
    Task* none = tasks->active();
    // Queued without a workflow on purpose; B goes in behind it to show that the failed start does
    // not block the queue.
    tasks->enqueueActiveTask();
    apply("+B");
    turn();
    EXPECT_EQ(none->status(), Task::StateProcessingError);
    EXPECT_EQ(none->report().value(Task::SectionProcessingStatus), "No task type chosen");
    EXPECT_EQ(tasks->data(tasks->index(1), Qt::DisplayRole), "N/A");
    // The first turn starts the task without a type, which fails; it takes a second turn to start
    // B.
    turn();
    EXPECT_EQ(tasks->running(), named("B"));
}

TEST_F(TaskQueue, ModelRolesAndSetData)
{
    apply("+A");
    Task* a = named("A");
    a->setWorkflow(Task::Uploading);
    a->setTilesetTitle("Alps & lakes");
    const QModelIndex row = tasks->index(0);
    EXPECT_EQ(row.data(Qt::DisplayRole), "Alps & lakes");
    EXPECT_EQ(row.data(TasksService::TypeRole), "Upload tileset");
    EXPECT_EQ(row.data(TasksService::ProcessingRole), "-");
    EXPECT_EQ(row.data(TasksService::StatusRole), "Queued");
    EXPECT_FALSE(tasks->setData(row, true, TasksService::StatusRole));
    // The value written is false, yet the row becomes the options task and reads back true:
    // writing this role selects the row whatever the value.
    EXPECT_TRUE(tasks->setData(row, false, TasksService::OptionsRole));
    EXPECT_EQ(tasks->options(), a);
    EXPECT_EQ(row.data(TasksService::OptionsRole), true);
    // The list has one row, so index 1 is outside it and gives an invalid value, as an unknown
    // role does below.
    EXPECT_FALSE(tasks->index(1).data(Qt::DisplayRole).isValid());
    EXPECT_FALSE(row.data(999).isValid());
}

TEST_F(TaskQueue, OpenOutputFolderUsesALocalFileUrlOrSaysItIsGone)
{
    QList<QUrl> opened;
    // The opener is replaced so that the URL is recorded and no file manager starts; returning
    // true reports that the folder was opened.
    tasks->setUrlOpener([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    // The space and the '#' matter: in a URL parsed from plain text the '#' would begin a fragment
    // and cut the path, while fromLocalFile() keeps it as part of the name.
    const std::string output = folder.file("a b#1");
    std::filesystem::create_directories(output);
    Task* task = addTask(Task::Rendering);
    task->tiler()->setStoreType(TilerService::StoreMBTiles);  // a file output: its folder opens
    task->tiler()->setOutput(QString::fromStdString(output));
    tasks->setOptions(task);
    tasks->openOutputFolder();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(QString::fromStdString(folder.file("a b#1"))));

    task->tiler()->setOutput(QString::fromStdString(folder.file("gone<i>/out.mbtiles")));
    tasks->openOutputFolder();
    turn();
    // Still one URL: for a folder that is gone the opener is not called and a message is shown
    // instead.
    EXPECT_EQ(opened.size(), 1);
    ASSERT_FALSE(messages.isEmpty());
    // The folder's own "<i>" has to arrive escaped, or it would act as markup; the "</i>" after it
    // belongs to the message.
    EXPECT_TRUE(messages.last().contains("gone&lt;i&gt;</i> can't be opened. It no longer exists."))
        << messages.last().toStdString();
}

TEST_F(TaskQueue, ThreadsWaitWhileATaskRuns)
{
    apply("+A");
    turn();
    QSignalSpy changed(tasks, &TasksService::threadsChanged);
    const int before = tasks->threads();
    tasks->setThreads(before - 1);
    // While a task runs the value stays, but threadsChanged is emitted with the old number, so a
    // control that already shows the new one can go back.
    EXPECT_EQ(tasks->threads(), before);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().first().toInt(), before);
    apply("done");
    tasks->setThreads(before - 1);
    EXPECT_EQ(tasks->threads(), before - 1);
    // The change also reaches the job of a task that was in the list before it, not just tasks
    // made later.
    EXPECT_EQ(named("A")->tiler()->job()->threadCount(), before - 1);
}

}  // namespace
