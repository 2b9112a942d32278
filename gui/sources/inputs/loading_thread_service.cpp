/*
 * Calls to abort, start a run or read a task file only leave a line in the Qt log, and the setters
 * drop their argument. No thread starts and no signal is emitted, so isLoading and isCancelling
 * stay false.
 */
#include "sources/inputs/loading_thread_service.h"

#include <QDebug>

LoadingThreadService::LoadingThreadService(QObject* parent) : QObject(parent) {}

void LoadingThreadService::abort(bool quitApp)
{
    qInfo().nospace() << "stand-in LoadingThreadService::abort(" << quitApp << ")";
}

void LoadingThreadService::startLoading() { qInfo() << "stand-in LoadingThreadService::startLoading()"; }
void LoadingThreadService::setAction(int) {}
void LoadingThreadService::setUrlList(const QList<QUrl>&) {}
void LoadingThreadService::setAppStart(bool) {}
void LoadingThreadService::loadTaskFile() { qInfo() << "stand-in LoadingThreadService::loadTaskFile()"; }
void LoadingThreadService::setProjectPath(const QString&) {}
