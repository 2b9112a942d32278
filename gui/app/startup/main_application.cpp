/*
 * Catches the system's file-open events for handOverFiles; each event still goes on to
 * QApplication, so that its normal handling is kept.
 */
#include "app/startup/main_application.h"

#include <QFileOpenEvent>

#include "app/startup/file_handover.h"

MainApplication::MainApplication(int& argc, char** argv) : QApplication(argc, argv) {}

MainApplication::~MainApplication() = default;

bool MainApplication::event(QEvent* event)
{
    if (event->type() == QEvent::FileOpen)
        handOverFiles({static_cast<QFileOpenEvent*>(event)->url()}, QStringLiteral("add-file-event"));
    return QApplication::event(event);
}
