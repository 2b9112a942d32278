// report --title T --message M --email E [--save PATH] [INPUT]...: loads the
// INPUTs into a new task first, as the inputs command does, then opens
// "Submit a report" from the menu, fills the form and presses SUBMIT. Every
// message is printed and answered YES; a save dialog is answered with PATH.
// Ends when the report window closes (status 0) or after a while (status 1).

#include <algorithm>

#include "walkthrough/command_table.h"
#include "walkthrough/listed_chooser.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"
#include "walkthrough/support_forms.h"
#include "walkthrough/task_inputs.h"

namespace {

// The "--name VALUE" pairs first, then the inputs.
qsizetype firstInput(const QStringList& arguments)
{
    qsizetype i = 0;
    while (i < arguments.size() && arguments.at(i).startsWith(QLatin1String("--"))) i += 2;
    return std::min(i, arguments.size());
}

int runReport(PageDriver& pages, const QStringList& arguments)
{
    const qsizetype inputs = firstInput(arguments);
    QHash<QString, QString> options;
    if (!supportforms::readOptions(arguments.first(inputs),
                                   {QStringLiteral("title"), QStringLiteral("message"), QStringLiteral("email"),
                                    QStringLiteral("save")},
                                   {QStringLiteral("title"), QStringLiteral("message"), QStringLiteral("email")},
                                   &options))
        return 2;
    MessageAnswers messages(pages, false);
    ListedChooser chooser;
    if (options.contains(QStringLiteral("save"))) chooser.answers.append(options.value(QStringLiteral("save")));
    if (inputs < arguments.size() && !loadTaskInputs(pages, messages, inputUrls(arguments.mid(inputs)))) return 1;
    const bool done =
        supportforms::open(pages, QStringLiteral("submitReportAction"), QStringLiteral("reportWindow")) &&
        supportforms::typeInto(pages, QStringLiteral("reportTitleField"), options.value(QStringLiteral("title"))) &&
        supportforms::setText(pages, QStringLiteral("reportMessageField"), options.value(QStringLiteral("message"))) &&
        supportforms::typeInto(pages, QStringLiteral("reportEmailField"), options.value(QStringLiteral("email"))) &&
        supportforms::submitUntilClosed(pages, QStringLiteral("reportSubmitButton"), QStringLiteral("reportWindow"));
    pages.waitFor([&] { return !messages.open(); }, PageDriver::stepTimeoutMs);
    return done ? 0 : 1;
}

const CommandRegistration report({QStringLiteral("report"),
                                  QStringLiteral("--title T --message M --email E [--save PATH] [INPUT]..."),
                                  runReport});

}  // namespace
