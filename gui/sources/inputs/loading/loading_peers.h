#pragma once
// What a task's loader does to the other services of its task and to the
// global ones. Every operation runs on the interface thread (the loader
// hands each call over); tests put a recording double in its place.

#include <QString>

#include <memory>

#include "job/base/error_info.h"

class Input;
class LoadingThreadService;
class TilingJob;
class VectorLayer;
class ViewerSource;

class LoadingPeers {
public:
    virtual ~LoadingPeers() = default;

    // The task's input list.
    virtual int inputRows() = 0;
    virtual void clearSelection() = 0;  // without notification
    // Adds a file, or an input record of the task's job, as row 0.
    virtual bool insertInputSource(const QString& path, bool quietMode, Input* input) = 0;
    // Refuses a file the loader could not open, with what its open said
    // (`why` is taken), as the list refuses a file: nothing is opened.
    virtual void refuseInputSource(const QString& path, bool quietMode, ErrorInfo& why) = 0;
    virtual void refreshFirstSelected() = 0;
    virtual void removeSelectedInputs() = 0;
    virtual void removeAllInputs(bool detach) = 0;
    virtual void rollBackInputs(int count) = 0;
    virtual void onRowsInserted() = 0;
    virtual void onRowsRemoved() = 0;

    // The task, its job and its output settings.
    virtual int workflow() = 0;
    virtual void setWorkflow(int workflow) = 0;
    virtual TilingJob* job() = 0;
    // The task's output settings take a job read from a task file.
    virtual void adoptJob(std::unique_ptr<TilingJob> job) = 0;
    virtual void setTaskLoaded(bool loaded) = 0;
    virtual void resetFinalize() = 0;
    virtual void listInvalidPaths() = 0;
    // The end of a task-file load: output settings re-read, application
    // settings applied, change count stored, the task-loaded signals.
    virtual void finishTaskLoad() = 0;
    virtual void loadOutputLayer(VectorLayer* layer) = 0;

    // The task's merge list.
    virtual int mergeRows() = 0;
    virtual void unselectAllTilesets() = 0;
    // The preview of a tile set made on the loader's own thread, the one
    // exception to the rule above: opening a tile set may wait on a file
    // beside it (SQLite's journal). Moved to the interface thread; null
    // when it does not open.
    virtual ViewerSource* openTileset(const QString& path) = 0;
    // Adds the tile set so opened (or, when null, refuses it) as row 0;
    // `refusal`, when not empty, is why it was not opened, as plain text.
    virtual bool addTileset(const QString& path, bool quiet, ViewerSource* opened, const QString& refusal) = 0;
    virtual void removeAllTilesetsFinish() = 0;

    // Global services.
    virtual void showMessage(int type, const QString& message, const QString& title,
                             const QString& details) = 0;
    // Shows a refused task file's core error (loading context).
    virtual void showTaskFileError(ErrorInfo& error) = 0;
    virtual void setLastTasksPath(const QString& folder) = 0;
    virtual void sendScreen(const QString& screen) = 0;
    virtual void finishLoadTaskPages() = 0;
    virtual void resetPageHistory() = 0;
    virtual void startupWithFilesPages() = 0;
};

// The peers of the task that owns `loader`.
std::unique_ptr<LoadingPeers> makeTaskLoadingPeers(LoadingThreadService* loader);
