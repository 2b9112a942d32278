/*
 * Keeps Qt's warnings and critical messages in one list behind a mutex, since Qt may call the
 * handler from whichever thread logs, and lets a test empty that list by matching text or as a
 * whole.
 */
#include "guitestkit/message_capture.h"

#include <mutex>

#include <QtGlobal>

namespace guitest {

namespace {

std::mutex logMutex;
QStringList captured;
QtMessageHandler previousHandler = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        std::lock_guard<std::mutex> lock(logMutex);
        captured.append(message);
        return;
    }
    // Debug and info messages are dropped; only a fatal one reaches the handler installed before.
    if (type == QtFatalMsg && previousHandler) previousHandler(type, context, message);
}

}  // namespace

void installMessageCapture()
{
    previousHandler = qInstallMessageHandler(capture);
}

int takeWarnings(const QString& part)
{
    std::lock_guard<std::mutex> lock(logMutex);
    return int(captured.removeIf([&part](const QString& message) { return message.contains(part); }));
}

QStringList drainWarnings()
{
    std::lock_guard<std::mutex> lock(logMutex);
    QStringList left;
    left.swap(captured);
    return left;
}

}  // namespace guitest
