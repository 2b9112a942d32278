// report --title T --message M --email E [--save PATH]: opens "Submit a
// report" from the menu, fills the form and presses SUBMIT. Every message is
// printed and answered YES; a save dialog is answered with PATH. Ends when
// the report window closes (status 0) or after a while (status 1).

#include "walkthrough/command_table.h"
#include "walkthrough/listed_chooser.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"
#include "walkthrough/support_forms.h"

namespace {

int runReport(PageDriver& pages, const QStringList& arguments)
{
    QHash<QString, QString> options;
    if (!supportforms::readOptions(arguments, {QStringLiteral("title"), QStringLiteral("message"),
                                               QStringLiteral("email"), QStringLiteral("save")},
                                   {QStringLiteral("title"), QStringLiteral("message"), QStringLiteral("email")},
                                   &options))
        return 2;
    MessageAnswers messages(pages, false);
    ListedChooser chooser;
    if (options.contains(QStringLiteral("save"))) chooser.answers.append(options.value(QStringLiteral("save")));
    const bool done =
        supportforms::open(pages, QStringLiteral("submitReportAction"), QStringLiteral("reportWindow")) &&
        supportforms::typeInto(pages, QStringLiteral("reportTitleField"), options.value(QStringLiteral("title"))) &&
        supportforms::setText(pages, QStringLiteral("reportMessageField"), options.value(QStringLiteral("message"))) &&
        supportforms::typeInto(pages, QStringLiteral("reportEmailField"), options.value(QStringLiteral("email"))) &&
        supportforms::submitUntilClosed(pages, QStringLiteral("reportSubmitButton"), QStringLiteral("reportWindow"));
    pages.waitFor([&] { return !messages.open(); }, 10000);
    return done ? 0 : 1;
}

const CommandRegistration report({QStringLiteral("report"),
                                  QStringLiteral("--title T --message M --email E [--save PATH]"), runReport});

}  // namespace
