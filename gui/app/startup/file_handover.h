#pragma once
// Files named on the command line or sent by the system go to the inputs of
// the task being edited, as a start-up load.

#include <QList>
#include <QStringList>
#include <QUrl>

// The first argument (program name excluded) that names an existing file or
// folder, as a one-URL list; later arguments are not looked at. Empty when
// none exists.
QList<QUrl> commandLineFileUrls(const QStringList& arguments);

// Sends the usage screen `screen`, then hands `urls` (even an empty list) to
// the active task's SourceService::parseAndStart; drops them when no task
// is being edited.
void handOverFiles(const QList<QUrl>& urls, const QString& screen);

// Step 16 of the start-up: with at least one argument, the first existing
// file or folder goes to the task being edited ("add-file-args").
void handOverCommandLineFiles(const QStringList& arguments);
