#pragma once
// Drives the program's pages as a user would: finds controls by their
// objectName, clicks them, types into them, drops files on them, and waits
// for the program while its event loop runs. Interface thread only.

#include <functional>

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QAbstractItemModel;
class QImage;
class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;

class PageDriver : public QObject {
    Q_OBJECT

public:
    // How long a walkthrough waits for one step of a page, for its inputs to
    // load and for a render to end before it gives up.
    static constexpr int stepTimeoutMs = 60000;
    static constexpr int loadTimeoutMs = 300000;
    static constexpr int renderTimeoutMs = 1800000;

    explicit PageDriver(QQmlApplicationEngine& engine);

    QQuickWindow* window() const { return window_; }
    // A property of the main window, such as the per-task service "loading".
    QObject* windowObject(const char* property) const;
    // A service the program hands to every page, such as "crsdex".
    QObject* contextObject(const char* name) const;

    // The object or item of that name, or null with a line on stderr.
    QObject* object(const QString& objectName) const;
    // The same without the line, for polling.
    QObject* find(const QString& objectName) const;
    QQuickItem* item(const QString& objectName) const;

    // Clicks the middle of a visible, enabled item; false otherwise.
    bool click(QQuickItem* item);
    bool click(const QString& objectName) { return click(item(objectName)); }
    // Clicks the field and types the text, then Return when `enter`.
    bool type(const QString& objectName, const QString& text, bool enter);
    // One drop of the URLs on the middle of the item.
    bool drop(const QString& objectName, const QList<QUrl>& urls);
    void closeWindow();

    // Runs the event loop until the test holds or the time is up.
    bool waitFor(const std::function<bool()>& test, int timeoutMs);
    // Runs the event loop for a while.
    void settle(int ms);
    // Takes pictures of the window until the test holds for one or the time
    // is up; the last picture goes to `last` when given. A picture is a whole
    // render of the window on the interface thread, which takes a second and
    // more with software GL on a loaded machine: the pictures are spaced so
    // that taking them fills at most a fifth of the time, and the program
    // keeps the rest to load and draw what the picture is waiting for.
    bool waitForPicture(QQuickWindow* window, const std::function<bool(const QImage&)>& test, int timeoutMs,
                        QImage* last = nullptr);

    // "S NAME | DETAILS" for each row of a list model with the input list's
    // roles.
    static QStringList rowLines(QAbstractItemModel* model);

    bool quitting() const { return quitting_; }
    bool windowClosed() const { return windowClosed_; }

private:
    QQmlApplicationEngine& engine_;
    QQuickWindow* window_ = nullptr;
    bool quitting_ = false;
    bool windowClosed_ = false;
};

// Counts the emissions of one signal (connected by its signature).
class SignalCounter : public QObject {
    Q_OBJECT

public:
    SignalCounter(QObject* sender, const char* signal);
    int count() const { return count_; }

public slots:
    void hit() { ++count_; }

private:
    int count_ = 0;
};
