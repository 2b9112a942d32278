// feedback --message M [--name N --email E]: opens the feedback dialog from
// the menu, fills it and presses SUBMIT. Every message is printed and
// answered; ends when the dialog closes (status 0) or after a while (1).

#include "walkthrough/command_table.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"
#include "walkthrough/support_forms.h"

namespace {

int runFeedback(PageDriver& pages, const QStringList& arguments)
{
    QHash<QString, QString> options;
    if (!supportforms::readOptions(arguments, {QStringLiteral("message"), QStringLiteral("name"), QStringLiteral("email")},
                                   {QStringLiteral("message")}, &options))
        return 2;
    MessageAnswers messages(pages, false);
    const bool done =
        supportforms::open(pages, QStringLiteral("giveFeedbackAction"), QStringLiteral("feedbackDialog")) &&
        supportforms::typeInto(pages, QStringLiteral("feedbackNameField"), options.value(QStringLiteral("name"))) &&
        supportforms::typeInto(pages, QStringLiteral("feedbackEmailField"), options.value(QStringLiteral("email"))) &&
        supportforms::setText(pages, QStringLiteral("feedbackMessageField"), options.value(QStringLiteral("message"))) &&
        supportforms::submitUntilClosed(pages, QStringLiteral("feedbackSubmitButton"), QStringLiteral("feedbackDialog"));
    pages.waitFor([&] { return !messages.open(); }, PageDriver::stepTimeoutMs);
    return done ? 0 : 1;
}

const CommandRegistration feedback({QStringLiteral("feedback"), QStringLiteral("--message M [--name N --email E]"),
                                    runFeedback});

}  // namespace
