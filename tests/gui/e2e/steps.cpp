/*
 * Polls the window's objects and reports through check(), which returns its condition, so
 * scenarios can chain steps with && and stop at the first failure.
 */
#include "e2e/steps.h"

#include <iostream>

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>

#include "walkthrough/page_driver.h"

namespace e2e {

bool check(bool ok, const QString& what)
{
    if (!ok) std::cerr << "FAIL: " << what.toStdString() << '\n';
    return ok;
}

bool trigger(PageDriver& pages, const QString& action)
{
    QObject* found = pages.object(action);
    // A missing action ends the chain before its property is read.
    return check(found && found->property("enabled").toBool() && QMetaObject::invokeMethod(found, "trigger"),
                 action + QStringLiteral(" cannot be triggered"));
}

bool waitShown(PageDriver& pages, const QString& objectName, bool shown)
{
    const bool reached = pages.waitFor([&] {
        // Looked up anew at each poll; an object not found counts as neither shown nor hidden.
        QObject* found = pages.find(objectName);
        return found && found->property("visible").toBool() == shown;
    }, stepTimeoutMs);
    return check(reached, objectName + (shown ? QStringLiteral(" is not shown") : QStringLiteral(" is still shown")));
}

QString settingsFileText()
{
    // QSettings only gives the path here, so values not yet synced to disk are absent.
    QFile file(QSettings().fileName());
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

}  // namespace e2e
