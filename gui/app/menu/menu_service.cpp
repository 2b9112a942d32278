/*
 * Ends the program's event loop after a delay, through a one-shot timer bound to the application
 * object.
 */
#include "app/menu/menu_service.h"

#include <QCoreApplication>
#include <QTimer>

MenuService::MenuService(QObject* parent) : QObject(parent) {}

void MenuService::quitLaterApp(int seconds)
{
    QTimer::singleShot(seconds * 1000, QCoreApplication::instance(), [] {
        QCoreApplication::quit();
    });
}

void MenuService::loadingFilesChanged(bool) {}
