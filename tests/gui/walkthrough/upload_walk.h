#pragma once
// The upload pages as a user goes through them, shared by the walkthrough's
// `upload` command and the end-to-end upload scenario: UPLOAD TILES on the
// start page, the tile set through the add dialog, the destination, the
// bucket and title, and the queue.

#include <functional>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class ListedChooser;
class PageDriver;
class Task;

namespace upload {

struct Request {
    QString file;
    int cloud = 0;  // CloudPushService::CloudType
    QString title;  // empty keeps the default title
    QString bucket;  // empty keeps the bucket the program holds
    QString cancelWhen;  // the status at which the task is cancelled
    bool viewMap = false;  // the finished upload's "View map" and its basemaps
    // Moved over `file` once the upload page took it, before the task is
    // queued: the tile set the page took is no longer what the name holds.
    QString swapWith;
    // Further fields of the destination page typed before going on:
    // objectName and text.
    QList<QPair<QString, QString>> typed;
};

// FILE --to velmora|amazon|google|azure [--title T] [--bucket B]
// [--cancel-when STATUS] [--view-map] [--swap-with OTHER]; false with the
// reason in `error`.
bool parseArguments(const QStringList& arguments, Request& request, QString& error);

// "account: NAME | E-MAIL | PLAN | tiles N/M | storage N/M" once the stored
// token's sign-in has ended (nothing without a stored token); false when
// the sign-in did not end in time.
bool printAccount(PageDriver& pages);

// True when the page or control of that objectName is shown.
bool isShown(PageDriver& pages, const QString& objectName);

// From the start page to the queued task; `onPage` is told each upload page
// once it shows. True once the task list shows; otherwise the destination
// page's check message is on stderr.
bool queueUpload(PageDriver& pages, ListedChooser& chooser, const Request& request,
                 const std::function<void(const QString& page)>& onPage = {});

// The running or last upload task, or null.
Task* uploadTask();

}  // namespace upload
