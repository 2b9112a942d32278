#include "walkthrough/driven_program.h"

#include <iostream>
#include <memory>

#include <QCoreApplication>
#include <QTimer>

#include "app/startup/gui_program.h"
#include "walkthrough/command_table.h"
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
    int commandStatus = 0;
    const int programStatus = runGuiProgram(1, programArgv, [&](QQmlApplicationEngine& engine) {
        pages = std::make_unique<PageDriver>(engine);
        QTimer::singleShot(0, pages.get(), [&] {
            commandStatus = command->run(*pages, arguments);
            if (!pages->windowClosed() && !pages->quitting()) QCoreApplication::exit(commandStatus);
        });
    });
    const bool closed = pages && pages->windowClosed();
    pages.reset();
    return closed ? programStatus : commandStatus;
}
