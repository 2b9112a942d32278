/*
 * Keeps the registered commands in one list that is filled during static initialisation and read
 * by name or as usage text.
 */
#include "walkthrough/command_table.h"

std::vector<WalkthroughCommand>& CommandTable::commands()
{
    // Built on first use, so registrations from other files can run in any order.
    static std::vector<WalkthroughCommand> table;
    return table;
}

void CommandTable::add(WalkthroughCommand command) { commands().push_back(std::move(command)); }

const WalkthroughCommand* CommandTable::find(const QString& name)
{
    // The pointer stays valid only until the next add().
    for (const WalkthroughCommand& command : commands())
        if (command.name == name) return &command;
    return nullptr;
}

QString CommandTable::usage(const QString& program)
{
    QStringList lines{QStringLiteral("Usage: %1 COMMAND [OPTION]... [ARGUMENT]...").arg(program)};
    for (const WalkthroughCommand& command : commands())
        lines << QStringLiteral("  %1 %2").arg(command.name, command.usage);
    return lines.join(QLatin1Char('\n'));
}
