#pragma once
// The walkthrough's commands, one file each: a file adds its command to the
// table with a static CommandRegistration.

#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

class PageDriver;

struct WalkthroughCommand {
    QString name;
    QString usage;  // the arguments after the name, for the usage text
    // Runs on the interface thread once the main window is loaded; the
    // result is the tool's exit status unless the program quits first.
    std::function<int(PageDriver& pages, const QStringList& arguments)> run;
};

class CommandTable {
public:
    static void add(WalkthroughCommand command);
    static const WalkthroughCommand* find(const QString& name);
    static QString usage(const QString& program = QStringLiteral("velmora-gui-walkthrough"));

private:
    static std::vector<WalkthroughCommand>& commands();
};

struct CommandRegistration {
    explicit CommandRegistration(WalkthroughCommand command) { CommandTable::add(std::move(command)); }
};
