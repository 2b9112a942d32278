/*
 * Walks the running program's upload pages by clicking controls and typing into fields, from the
 * start page until the task list shows. parseArguments turns the command line into a Request whose
 * cloud number is also the row in the destinations table. queueUpload then goes page by page,
 * waiting for each page to show before its controls are used, and the first step that fails ends
 * the walk with false. The optional file swap falls between the destination page showing and its
 * fields being filled, so the task is queued after the swap.
 */
#include "walkthrough/upload_walk.h"

#include <cstdio>
#include <iostream>

#include <QFile>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/registry/service_manager.h"
#include "sources/inputs/list/source_service.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"
#include "walkthrough/listed_chooser.h"
#include "walkthrough/page_driver.h"
#include "tools/main_thread_guard/driver_scope.h"

namespace upload {
namespace {


// The destinations by their --to names, in CloudType order, with the names
// of their page's tab, bucket field and title field.
struct Destination {
    // Compared whole and case-sensitively with the value of --to.
    const char* name;
    // Empty for the first row, whose page is filled without a tab or bucket step; fillDestination
    // reads these names only when cloud is not 0.
    const char* tab;
    const char* bucketField;
};
// The row number is Request::cloud: "--to google" stores 2, and fillDestination then clicks
// cloudPushGoogleTab from destinations[2]. A moved row changes what a number means, and an added
// one also needs the loop bound in parseArguments raised.
constexpr Destination destinations[] = {
    {"velmora", "", ""},
    {"amazon", "cloudPushAmazonTab", "amazonBucketNameField"},
    {"google", "cloudPushGoogleTab", "googleBucketNameField"},
    {"azure", "cloudPushAzureTab", "azureBucketNameField"},
};

// Clicks the field, selects what it holds and types the text over it.
bool replaceText(PageDriver& pages, const QString& field, const QString& text)
{
    // The keys below go to the window, which hands them to the item with active focus, so the
    // click has to put the focus into this field first.
    QQuickItem* item = pages.item(field);
    if (!pages.click(item)) return false;
    // The first character typed replaces the selection. An empty text types nothing and leaves the
    // old content, so it cannot be used to clear a field.
    QMetaObject::invokeMethod(item, "selectAll");
    for (const QChar character : text) {
        // The key code is 0 because the character travels as the event's text, which makes typing
        // independent of key codes and keyboard layout.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(item->window(), &press);
        QCoreApplication::sendEvent(item->window(), &release);
    }
    return true;
}

bool chooseTileset(PageDriver& pages, ListedChooser& chooser, const QString& file)
{
    // Has to be in place before the add button is clicked, as the file dialog takes its answer
    // from here.
    chooser.answers = {file};
    QObject* sources = pages.windowObject("sources");
    if (!pages.click(QStringLiteral("uploadAddButton"))) return false;
    // The file is taken, or refused with a message.
    if (!pages.waitFor([&] { return sources->property("outputFile").value<QObject*>() != nullptr; },
                       PageDriver::stepTimeoutMs)) {
        // A refused file leaves outputFile null, so a refusal is reported only once the whole step
        // timeout has passed.
        std::cerr << "walkthrough: the tile set was not taken\n";
        return false;
    }
    return pages.click(QStringLiteral("uploadInputNextButton")) &&
           pages.waitFor([&] { return isShown(pages, QStringLiteral("SelectUploadPage")); }, PageDriver::stepTimeoutMs);
}

// The destination's page. A bucket choice that the program offers no engine
// for is disabled: its hint is printed and the bucket page shown as the
// choice would show it.
bool chooseDestination(PageDriver& pages, const Request& request)
{
    // Destination 0 has a button of its own; the other three share one choice and are told apart
    // later by their tab.
    if (request.cloud == 0) return pages.click(QStringLiteral("uploadVelmoraChoice"));
    QQuickItem* choice = pages.item(QStringLiteral("uploadCloudChoice"));
    if (!choice) return false;
    if (choice->isEnabled()) return pages.click(choice);
    const QString hint = pages.object(QStringLiteral("uploadCloudChoiceHint"))->property("text").toString();
    std::cout << "choice: disabled: " << hint.toStdString() << std::endl;
    // True only says that the window's method was found and called. That the page really shows is
    // checked by queueUpload, which waits for it next.
    return QMetaObject::invokeMethod(pages.window(), "showUploadPage",
                                     Q_ARG(QVariant, QVariant(12 /* WizardPage.CloudPushPage */)));
}

// The extra fields are typed after bucket and title, so an entry in `typed` naming one of those
// fields replaces what was typed there.
bool fillDestination(PageDriver& pages, const Request& request, const QString& page)
{
    // The index is not checked here: cloud must be 0 to 3, which parseArguments ensures and a
    // Request built by hand has to keep.
    const Destination& to = destinations[request.cloud];
    if (request.cloud != 0) {
        pages.settle(300);  // the tab bar is laid out
        if (!pages.click(QString::fromLatin1(to.tab))) return false;
        if (!request.bucket.isEmpty() && !replaceText(pages, QString::fromLatin1(to.bucketField), request.bucket))
            return false;
    }
    const QString titleField =
        request.cloud == 0 ? QStringLiteral("velmoraTitleField") : QStringLiteral("cloudPushTitleField");
    if (!request.title.isEmpty() && !replaceText(pages, titleField, request.title)) return false;
    for (const auto& [field, text] : request.typed)
        if (!replaceText(pages, field, text)) return false;
    pages.settle(100);
    const QString next =
        request.cloud == 0 ? QStringLiteral("velmoraUploadNextButton") : QStringLiteral("cloudPushNextButton");
    if (!pages.click(next)) return false;
    if (pages.waitFor([&] { return isShown(pages, QStringLiteral("TasksPage")); }, PageDriver::stepTimeoutMs))
        return true;
    // The message is looked up by the title field's name, for example velmoraTitleFieldError.
    // Without such an object the printed reason is empty.
    const QObject* error = pages.find(titleField + QStringLiteral("Error"));
    std::cerr << "walkthrough: " << page.toStdString() << " stays: "
              << (error ? error->property("text").toString().toStdString() : std::string()) << '\n';
    return false;
}

// Moves the other file over the one the upload page took (the walk's own
// doing, not the program's).
bool swapTileset(const Request& request)
{
    // Nothing to swap counts as success, so that the chain in queueUpload goes on.
    if (request.swapWith.isEmpty()) return true;
    const DriverFileScope driver;
    // rename replaces the target in one step and works only within one file system; afterwards the
    // swapWith name no longer exists.
    if (::rename(QFile::encodeName(request.swapWith).constData(), QFile::encodeName(request.file).constData()) == 0)
        return true;
    std::cerr << "walkthrough: " << request.swapWith.toStdString() << " was not moved over the tile set\n";
    return false;
}

}  // namespace

// On false the request may already be partly filled, since options are stored as they are met. A
// repeated option overwrites the earlier value, while a second file name is refused.
bool parseArguments(const QStringList& arguments, Request& request, QString& error)
{
    bool destination = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // The next argument is taken as the value whatever it looks like: "--title --view-map"
        // sets the title to "--view-map". An option left without a value ends in the last branch
        // as an unexpected argument.
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QStringLiteral("--to") && hasValue) {
            const QString name = arguments.at(++i);
            // Judges each --to by itself, so "--to google --to mars" fails instead of keeping
            // google.
            destination = false;
            for (int cloud = 0; cloud < 4; ++cloud)
                if (name == QLatin1String(destinations[cloud].name)) {
                    request.cloud = cloud;
                    destination = true;
                }
            if (!destination) {
                error = QStringLiteral("unknown destination ") + name;
                return false;
            }
        } else if (argument == QStringLiteral("--title") && hasValue) {
            request.title = arguments.at(++i);
        } else if (argument == QStringLiteral("--bucket") && hasValue) {
            request.bucket = arguments.at(++i);
        } else if (argument == QStringLiteral("--cancel-when") && hasValue) {
            request.cancelWhen = arguments.at(++i);
        } else if (argument == QStringLiteral("--view-map")) {
            request.viewMap = true;
        } else if (argument == QStringLiteral("--swap-with") && hasValue) {
            request.swapWith = arguments.at(++i);
        } else if (!argument.startsWith(QStringLiteral("--")) && request.file.isEmpty()) {
            request.file = argument;
        } else {
            error = QStringLiteral("unexpected argument ") + argument;
            return false;
        }
    }
    // The flag is needed because cloud starts at 0: without it, a missing --to would pass as
    // velmora.
    if (request.file.isEmpty() || !destination) {
        error = QStringLiteral("a file and --to are needed");
        return false;
    }
    return true;
}

// False also when nothing has that name, or when the object is not a visual item. isVisible takes
// the parents into account, so an item inside a hidden page does not count as shown.
bool isShown(PageDriver& pages, const QString& objectName)
{
    auto* item = qobject_cast<QQuickItem*>(pages.find(objectName));
    return item && item->isVisible();
}

bool printAccount(PageDriver& pages)
{
    QObject* cloud = pages.contextObject("cloud");
    if (!cloud || cloud->property("authToken").toString().isEmpty()) return true;
    // A lost connection also ends the wait, so an offline run does not sit out the timeout. The
    // account line is printed even after a timeout, with whatever values are held by then.
    const bool ended = pages.waitFor([&] {
        return !cloud->property("requestLocked").toBool() || cloud->property("noInternet").toBool();
    }, PageDriver::stepTimeoutMs);
    auto text = [cloud](const char* name) { return cloud->property(name).toString().toStdString(); };
    std::cout << "account: " << text("usernameTitle") << " | " << text("email") << " | " << text("plan")
              << " | tiles " << text("tilesCount") << '/' << text("tilesCountLimit") << " | storage "
              << text("storageUsed") << '/' << text("storageLimit") << std::endl;
    return ended;
}

// The && chains fix the order: each page must be reached, and reported to onPage, before the step
// that acts on it runs.
bool queueUpload(PageDriver& pages, ListedChooser& chooser, const Request& request,
                 const std::function<void(const QString& page)>& onPage)
{
    auto reached = [&](const QString& page) {
        if (!pages.waitFor([&] { return isShown(pages, page); }, PageDriver::stepTimeoutMs)) return false;
        // The default argument is an empty function, and calling that would throw.
        if (onPage) onPage(page);
        return true;
    };
    TasksService* tasks = ServiceManager::instance()->get<TasksService>();
    if (!pages.waitFor([&] { return tasks->active() != nullptr; }, PageDriver::stepTimeoutMs)) return false;
    if (!pages.click(QStringLiteral("uploadTilesButton")) || !reached(QStringLiteral("UploadInputPage")) ||
        !chooseTileset(pages, chooser, request.file) || !reached(QStringLiteral("SelectUploadPage")) ||
        !chooseDestination(pages, request))
        return false;
    const QString page = request.cloud == 0 ? QStringLiteral("VelmoraUploadPage") : QStringLiteral("CloudPushPage");
    // The swap must come after the upload page took the file and before fillDestination clicks the
    // button that queues the task.
    return reached(page) && swapTileset(request) && fillDestination(pages, request, page);
}

Task* uploadTask()
{
    TasksService* tasks = ServiceManager::instance()->get<TasksService>();
    // A running task is returned without a look at its workflow; the search below is for when none
    // runs.
    if (tasks->running()) return tasks->running();
    const QList<Task*>& list = tasks->taskList();
    // Goes from the end of the list, so with several uploads the one listed last is found.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)->workflow() == Task::Uploading) return *it;
    return nullptr;
}

}  // namespace upload
