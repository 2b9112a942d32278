/*
 * Puts a Qt message handler in front of the one already installed: warnings and worse that look
 * like QML's are counted and printed to stderr, and the rest goes to the earlier handler. The
 * count is atomic because Qt runs the handler on whichever thread logs.
 */
#include "e2e/qml_warning_trap.h"

#include <atomic>
#include <cstring>
#include <iostream>

#include <QString>
#include <QtGlobal>

namespace e2e {

namespace {

std::atomic<int> warningCount{0};
QtMessageHandler previousHandler = nullptr;

bool fromQml(const QMessageLogContext& context, const QString& message)
{
    const char* category = context.category ? context.category : "";
    if (std::strcmp(category, "qml") == 0 || std::strcmp(category, "js") == 0 ||
        std::strncmp(category, "qt.qml", 6) == 0)
        return true;
    if (context.file && QString::fromUtf8(context.file).contains(QLatin1String(".qml")))
        return true;
    // Without a telling category or file, the text itself may still start with its source, as in
    // "qrc:/Main.qml:12: ...".
    return message.contains(QLatin1String(".qml:")) || message.startsWith(QLatin1String("qrc:/"));
}

void trap(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && fromQml(context, message)) {
        ++warningCount;
        std::cerr << "QML warning: " << message.toStdString() << std::endl;
        return;
    }
    if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

// Call once: a second call would make trap its own previous handler, and passing a message on
// would recurse endlessly.
void installQmlWarningTrap() { previousHandler = qInstallMessageHandler(trap); }

int qmlWarnings() { return warningCount.load(); }

}  // namespace e2e
