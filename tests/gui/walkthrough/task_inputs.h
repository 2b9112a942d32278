#pragma once
// Loading a new task's inputs as a user does: CREATE TILES, then the paths
// dropped on the Input Page in one drop, and the load waited for (the
// messages of its end answered). Shared by the walks that need inputs.

#include <functional>

#include <QList>
#include <QStringList>
#include <QUrl>

class MessageAnswers;
class PageDriver;
class QAbstractItemModel;

// The paths as absolute file addresses.
QList<QUrl> inputUrls(const QStringList& paths);

// False, with a line on stderr, when a step failed or the load did not end;
// true also when the window closed or the program quits meanwhile.
// `beforeDrop` gets the task's input list before the drop.
bool loadTaskInputs(PageDriver& pages, MessageAnswers& messages, const QList<QUrl>& urls,
                    const std::function<void(QAbstractItemModel*)>& beforeDrop = {});
