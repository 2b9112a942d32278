#include "walkthrough/driven_program.h"

#include <functional>
#include <iostream>
#include <memory>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include "app/startup/gui_program.h"
#include "walkthrough/command_table.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"

int runDrivenProgram(int argc, char** argv, const char* toolName)
{
    const WalkthroughCommand* command = argc > 1 ? CommandTable::find(QString::fromLocal8Bit(argv[1])) : nullptr;
    if (!command) {
        std::cerr << CommandTable::usage(QString::fromLocal8Bit(toolName)).toStdString() << '\n';
        return 2;
    }
    QStringList arguments;
    for (int i = 2; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    // The program itself sees no arguments: the command hands over files
    // through the pages.
    char* programArgv[] = {argv[0], nullptr};
    std::unique_ptr<PageDriver> pages;
    std::unique_ptr<MessageAnswers> startMessages;
    std::function<void()> startCommand;
    int commandStatus = 0;
    const int programStatus = runGuiProgram(1, programArgv, [&](QQmlApplicationEngine& engine) {
        pages = std::make_unique<PageDriver>(engine);
        // A message of the start is printed and answered, and the command
        // starts once the message's own event loop has ended: run inside that
        // loop, it would never see a message queued after it.
        startMessages = std::make_unique<MessageAnswers>(*pages, false);
        startCommand = [&] {
            if (startMessages->open() || QThread::currentThread()->loopLevel() > 1) {
                QTimer::singleShot(10, pages.get(), startCommand);
                return;
            }
            startMessages.reset();
            commandStatus = command->run(*pages, arguments);
            if (!pages->windowClosed() && !pages->quitting()) QCoreApplication::exit(commandStatus);
        };
        QTimer::singleShot(0, pages.get(), startCommand);
    });
    const bool closed = pages && pages->windowClosed();
    startMessages.reset();
    pages.reset();
    return closed ? programStatus : commandStatus;
}
