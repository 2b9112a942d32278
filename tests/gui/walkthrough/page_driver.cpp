/*
 * Finds controls by objectName in the running Qt Quick windows and feeds them synthetic mouse, key
 * and drag events. Lookups go through find(), and the input methods build on them. Waiting is done
 * in nested event loops, so the program's timers, signals and drawing go on while a caller is
 * blocked, and slots can run before a wait returns.
 */
#include "walkthrough/page_driver.h"

#include <algorithm>
#include <iostream>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtTest/QTest>

PageDriver::PageDriver(QQmlApplicationEngine& engine) : engine_(engine)
{
    // Taken once and not looked up again, so the engine must have loaded its main window before
    // the driver is built; otherwise window_ stays null.
    if (!engine.rootObjects().isEmpty()) window_ = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { quitting_ = true; });
}

QObject* PageDriver::windowObject(const char* property) const
{
    return window_ ? window_->property(property).value<QObject*>() : nullptr;
}

QObject* PageDriver::contextObject(const char* name) const
{
    return engine_.rootContext()->contextProperty(QString::fromLatin1(name)).value<QObject*>();
}

namespace {

// Views' delegates and pop-ups' contents hang in the item tree only, not
// among the window's QObject children.
QQuickItem* findItem(QQuickItem* root, const QString& objectName)
{
    if (!root) return nullptr;
    if (root->objectName() == objectName) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, objectName)) return found;
    return nullptr;
}

}  // namespace

QObject* PageDriver::find(const QString& objectName) const
{
    if (!window_) return nullptr;
    // The main window is searched first, by QObject children and then by item tree, so its control
    // wins over one of the same name in another window.
    if (QObject* found = window_->findChild<QObject*>(objectName)) return found;
    if (QQuickItem* found = findItem(window_->contentItem(), objectName)) return found;
    // The main window's own windows (settings, messages) hold their items.
    for (QWindow* other : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(other); quick && quick != window_) {
            if (quick->objectName() == objectName) return quick;
            if (QQuickItem* found = findItem(quick->contentItem(), objectName)) return found;
        }
    return nullptr;
}

QObject* PageDriver::object(const QString& objectName) const
{
    QObject* found = find(objectName);
    if (!found) std::cerr << "walkthrough: no control named " << objectName.toStdString() << '\n';
    return found;
}

QQuickItem* PageDriver::item(const QString& objectName) const
{
    return qobject_cast<QQuickItem*>(object(objectName));
}

bool PageDriver::click(QQuickItem* item)
{
    // Both checks take in the ancestors: an item inside a hidden or disabled parent is refused as
    // well.
    if (!item || !item->isVisible() || !item->isEnabled()) {
        if (item) std::cerr << "walkthrough: " << item->objectName().toStdString() << " cannot be clicked\n";
        return false;
    }
    // A window shown a moment ago may not have laid out its items yet.
    QList<QQuickItem*> chain;
    // Prepending puts the root first, so outer layouts are settled before the items they place.
    // The click point below depends on these final positions.
    for (QQuickItem* up = item; up; up = up->parentItem()) chain.prepend(up);
    for (QQuickItem* each : chain) each->ensurePolished();
    const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // Sent to the item's own window, which need not be the main one.
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, middle.toPoint());
    return true;
}

bool PageDriver::type(const QString& objectName, const QString& text, bool enter)
{
    QQuickItem* field = item(objectName);
    // The click also gives the field the focus; the key events below go to the window, which
    // passes them to its focus item.
    if (!click(field)) return false;
    QQuickWindow* target = field->window();
    for (const QChar character : text) {
        // Key code 0 with the character as the event's text, so characters without a key of their
        // own can be typed too.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
    }
    if (enter) QTest::keyClick(target, Qt::Key_Return);
    return true;
}

bool PageDriver::drop(const QString& objectName, const QList<QUrl>& urls)
{
    QQuickItem* area = item(objectName);
    if (!area) return false;
    const QPointF at = area->mapToScene(QPointF(area->width() / 2, area->height() / 2));
    QMimeData mime;
    mime.setUrls(urls);
    // Enter, move and drop follow the order of a real drag, which Qt Quick needs to find the
    // receiving item. The events go to the main window, so the item has to be in it. The result
    // true means that they were sent, not that the drop was accepted.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_, &move);
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_, &dropped);
    return true;
}

void PageDriver::closeWindow()
{
    // Set before close(), so code that runs during the closing already sees it.
    windowClosed_ = true;
    if (window_) window_->close();
}

bool PageDriver::waitFor(const std::function<bool()>& test, int timeoutMs)
{
    if (test()) return true;
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (test()) loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(20);
    loop.exec();
    // Asked again after the loop, so the result is the state at return, also on a timeout. A test
    // must therefore bear being called once more after it has held.
    return test();
}

bool PageDriver::waitForPicture(QQuickWindow* window, const std::function<bool(const QImage&)>& test, int timeoutMs,
                                QImage* last)
{
    constexpr qint64 shortestGapMs = 250;
    constexpr qint64 gapPerGrab = 4;  // four times the grab's own time between grabs
    QElapsedTimer clock;
    clock.start();
    qint64 nextGrabAt = 0;
    bool held = false;
    QImage picture;
    waitFor([&] {
        // Once a picture has passed, later calls return here, so waitFor()'s closing call neither
        // grabs again nor replaces it. With no window, the wait runs to its timeout and fails.
        if (held || !window || clock.elapsed() < nextGrabAt) return held;
        const qint64 started = clock.elapsed();
        picture = window->grabWindow();
        const qint64 took = clock.elapsed() - started;
        // Counted from the end of the grab: one of 50 ms is followed by a gap of 250 ms, one of
        // 1000 ms by 4000 ms, a fifth of the time.
        nextGrabAt = clock.elapsed() + std::max(shortestGapMs, gapPerGrab * took);
        held = test(picture);
        return held;
    }, timeoutMs);
    // Handed over on failure too, as the latest picture that did not pass; it is a null image if
    // none was taken.
    if (last) *last = picture;
    return held;
}

void PageDriver::settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QStringList PageDriver::rowLines(QAbstractItemModel* model)
{
    QStringList lines;
    if (!model) return lines;
    const QHash<int, QByteArray> names = model->roleNames();
    // Roles are looked up by name, so the model's header is not needed; -1 stands for a role the
    // model lacks.
    const int selectedRole = names.key("selected", -1);
    const int detailsRole = names.key("details", -1);
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex at = model->index(row, 0);
        lines << QStringLiteral("%1 %2 | %3")
                     .arg(at.data(selectedRole).toBool() ? QStringLiteral("*") : QStringLiteral("-"),
                          at.data(Qt::DisplayRole).toString(), at.data(detailsRole).toString());
    }
    return lines;
}

SignalCounter::SignalCounter(QObject* sender, const char* signal) : QObject(sender)
{
    // A null sender leaves the count at 0. The signal is given as text, so the sender's class need
    // not be known here.
    if (sender) connect(sender, signal, this, SLOT(hit()));
}
