/*
 * Lets loading code run against state that a test owns. The overrides read and change a `Shared`
 * struct passed in by pointer, so rows, messages and the job can be prepared beforehand and read
 * afterwards. Most of them first go through `note()`, which checks the thread and, when given
 * text, adds a log entry. Plain queries and minor setters pass no text, so they are checked for
 * their thread but leave the log unchanged.
 */
#pragma once
// The loader's peers as a recording double: a list of rows by path, a real
// tiling job, and a log of every call. Each call checks that it runs on the
// interface thread; `offThreadCalls` counts those that did not.

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>

#include "job/tiling_job.h"
#include "sources/inputs/loading/loading_peers.h"

namespace fakes {

class RecordingLoadingPeers : public LoadingPeers {
public:
    struct Shared {
        QStringList rows;  // row 0 first
        QStringList log;
        QStringList messages;
        int offThreadCalls = 0;
        // Owned here and replaced by `adoptJob()`, which destroys the previous job; a pointer
        // taken earlier from `job()` is then dangling.
        std::unique_ptr<TilingJob> job = TilingJob::create();
        // Runs after each row is added, with the new row count.
        std::function<void(int)> afterInsert;
    };

    // The struct is borrowed and must outlive this object.
    explicit RecordingLoadingPeers(Shared* shared) : s_(shared) {}

    // The comma operator runs `note()` first and then yields the value; the other one-line getters
    // do the same.
    int inputRows() override { return note(), static_cast<int>(s_->rows.size()); }
    void clearSelection() override { note(); }
    bool insertInputSource(const QString& path, bool quietMode, Input* input) override
    {
        // Logged before the duplicate check, so an insert that returns false still leaves an
        // entry. A quiet insert of /a.tif without a record reads "insert /a.tif quiet".
        note(QStringLiteral("insert %1%2%3").arg(path, quietMode ? " quiet" : "", input ? " record" : ""));
        if (s_->rows.contains(path)) return false;
        // The newest row goes to the front: adding b to {a} gives {b, a}, and the callback
        // receives 2.
        s_->rows.prepend(path);
        if (s_->afterInsert) s_->afterInsert(static_cast<int>(s_->rows.size()));
        return true;
    }
    void refuseInputSource(const QString& path, bool quietMode, ErrorInfo& why) override
    {
        // A null message is logged as empty text.
        const char* said = errorMessage(&why);
        note(QStringLiteral("refuse %1%2: %3").arg(path, quietMode ? " quiet" : "", QString::fromUtf8(said ? said : "")));
    }
    void refreshFirstSelected() override { note(); }
    // Only logs; the rows stay as they were, unlike in `removeAllInputs()`.
    void removeSelectedInputs() override { note(QStringLiteral("removeSelected")); }
    void removeAllInputs(bool detach) override
    {
        note(QStringLiteral("removeAll %1").arg(detach ? "detach" : "delete"));
        s_->rows.clear();
    }
    void rollBackInputs(int count) override
    {
        note(QStringLiteral("rollBack %1").arg(count));
        // Inserts prepend, so the first `count` rows are the latest ones: rolling back 2 from {c,
        // b, a} leaves {a}. `count` must not exceed the number of rows.
        s_->rows.erase(s_->rows.begin(), s_->rows.begin() + count);
    }
    void onRowsInserted() override { note(QStringLiteral("onRowsInserted")); }
    void onRowsRemoved() override { note(QStringLiteral("onRowsRemoved")); }

    int workflow() override { return note(), workflow_; }
    // Kept in this object rather than in `Shared`, so each new double starts again at 0.
    void setWorkflow(int workflow) override { note(), workflow_ = workflow; }
    TilingJob* job() override { return note(), s_->job.get(); }
    void adoptJob(std::unique_ptr<TilingJob> job) override { note(QStringLiteral("adoptJob")), s_->job = std::move(job); }
    void setTaskLoaded(bool) override { note(); }
    void resetFinalize() override { note(QStringLiteral("resetFinalize")); }
    void listInvalidPaths() override { note(QStringLiteral("listInvalidPaths")); }
    void finishTaskLoad() override { note(QStringLiteral("finishTaskLoad")); }
    void loadOutputLayer(VectorLayer*) override { note(QStringLiteral("loadOutputLayer")); }

    int mergeRows() override { return note(), 0; }
    void unselectAllTilesets() override { note(); }
    ViewerSource* openTileset(const QString&) override { return nullptr; }
    bool addTileset(const QString& path, bool, ViewerSource*, const QString& refusal) override
    {
        const QString refused = refusal.isEmpty() ? QString() : QStringLiteral(" refused ") + refusal;
        // Every tileset is answered with false, whether or not a refusal was given; a refusal only
        // extends the entry, as in "addTileset /a refused why".
        return note(QStringLiteral("addTileset ") + path + refused), false;
    }
    // The logged word differs from the method name here and in several page methods below;
    // expectations have to use the logged one.
    void removeAllTilesetsFinish() override { note(QStringLiteral("clearMergeList")); }

    void showMessage(int type, const QString& message, const QString& title, const QString& details) override
    {
        note();
        // Type 1, title T and message M give "1|T|M"; details D make it "1|T|M|D".
        QString text = QStringLiteral("%1|%2|%3").arg(type).arg(title, message);
        if (!details.isEmpty()) text += QStringLiteral("|") + details;
        s_->messages.append(text);
    }
    void showTaskFileError(ErrorInfo& error) override
    {
        note();
        s_->messages.append(QStringLiteral("core|") + QString::fromUtf8(errorMessage(&error)));
    }
    void setLastTasksPath(const QString&) override { note(); }
    void sendScreen(const QString& screen) override { note(QStringLiteral("screen ") + screen); }
    void finishLoadTaskPages() override { note(QStringLiteral("finishLoadTask")); }
    void resetPageHistory() override { note(QStringLiteral("resetHistory")); }
    void startupWithFilesPages() override { note(QStringLiteral("startupWithFiles")); }

private:
    void note(const QString& entry = QString())
    {
        // Needs a live application object, whose thread counts as the interface thread.
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++s_->offThreadCalls;
        if (!entry.isEmpty()) s_->log.append(entry);
    }

    Shared* s_;
    int workflow_ = 0;
};

}  // namespace fakes
