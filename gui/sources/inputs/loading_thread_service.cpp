#include "sources/inputs/loading_thread_service.h"

#include <QDebug>

LoadingThreadService::LoadingThreadService(QObject* parent) : QObject(parent) {}

void LoadingThreadService::abort(bool quitApp)
{
    qInfo().nospace() << "stand-in LoadingThreadService::abort(" << quitApp << ")";
}
