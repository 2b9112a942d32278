// Sending the report as a support ticket, and the `.log` file offered when
// the ticket cannot be delivered.

#include <QSaveFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStandardPaths>

#include "app/framework/detached_work.h"
#include "app/framework/file_chooser.h"
#include "app/framework/rich_text.h"
#include "app/framework/special_file.h"
#include "app/identity/app_identity.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_service.h"
#include "cloud/network/cloud_error_texts.h"
#include "support/reports/report_service.h"
#include "support/reports/support_requests.h"

namespace {

// The address named in the question after a failed ticket.
QString supportEmail() { return QStringLiteral("support@") + identity::organisationDomain; }

// Written beside the chosen file and renamed over it once complete; on a
// worker, as the chosen place may wait (a FIFO there is refused).
bool writeReportLog(const QString& path, const QByteArray& content)
{
    if (isSpecialFile(path)) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    // The result of write() needs no check here: QSaveFile remembers a failed write, and commit()
    // then returns false and leaves a file already at the path as it was.
    file.write(content);
    return file.commit();
}

}  // namespace

// Only checks the form and marks the report as waiting; the ticket itself goes out later in
// sendReport. Without an error service a failed check ends the submission without a message.
void ReportService::submitReport()
{
    // One report at a time waits for its inputs.
    if (assembling_) return;
    struct Check {
        bool failed;
        int type;
        QString text;
    };
    // The order of the rows decides which message is shown, as the loop stops at the first failed
    // one. An empty address fails the third row only; the fourth excludes it, so it is called
    // missing and not malformed.
    const Check checks[] = {
        {!titleModified_, ErrorService::MessageWarning, tr("Please, fill in the title.")},
        {!messageModified_, ErrorService::MessageWarning, tr("Please, describe your problem in a description field.")},
        {email_.isEmpty(), ErrorService::MessageWarning, tr("Please, fill in your email address.")},
        {!email_.isEmpty() && !isValidEmail(email_), ErrorService::MessageError,
         tr("Please, write the email address in a valid format")},
    };
    for (const Check& check : checks) {
        if (!check.failed) continue;
        if (errorService_) errorService_->requestShowMessage(check.type, check.text, QString());
        return;
    }
    // A report without map files needs an explicit yes. With no error service to ask, the answer
    // counts as no and nothing is sent.
    if (rowCount() == 0 &&
        (!errorService_ ||
         errorService_->raiseQuestion(
             tr("The bug report is better with map files.\r\nWould you like to submit your report anyway?"),
             tr("No map files inserted"), ErrorService::MessageQuestion, ErrorService::ButtonLeft, tr("YES"),
             tr("NO")) != ErrorService::Yes))
        return;
    // The inputs' descriptions come from workers: the report goes once they did.
    setAssembling(true);
    continueSubmission();
}

// Returns true when the window may close. A yes also drops a submission still waiting for
// descriptions; any other answer keeps the report and lets that submission go on.
bool ReportService::confirmClose()
{
    if (!modified() || !errorService_) return true;
    const QPointer<ReportService> alive(this);
    closeAsked_ = true;
    const ErrorService::UserAnswer answer = errorService_->raiseQuestion(
        tr("Your report has been modified.\r\nDo you want to exit without submitting it?"), tr("Report modified"));
    // This object may be destroyed while the question is open. No member may be touched before
    // this test, not even to clear closeAsked_.
    if (!alive) return false;
    closeAsked_ = false;
    if (answer == ErrorService::Yes) {
        dropSubmission();
        return true;
    }
    // Its descriptions may have come while the question showed.
    continueSubmission();
    return false;
}

void ReportService::dropSubmission()
{
    setAssembling(false);
    dropDescriptions();
}

// Keeps the assembled text in reportText_, because saveReportFile writes that same text if the
// ticket fails. The body is serialized once: the digest and length signed by signedRequest cover
// exactly these bytes, so the same array has to be posted.
void ReportService::sendReport()
{
    reportText_ = assembleReport();
    const QString subject = identity::productName + QStringLiteral(" bug report") + QStringLiteral(": ") + title_;
    const QByteArray body = SupportRequests::ticketBody(reportText_, email_, subject);
    const QUrl url = SupportRequests::ticketUrl(settingsService_ ? settingsService_->cloudSite() : QUrl());
    const QNetworkRequest request = SupportRequests::signedRequest(
        url, body, settingsService_ ? settingsService_->supportKeyId() : QString(),
        settingsService_ ? settingsService_->supportSigningKey() : QString());
    QNetworkReply* reply = network_->post(request, body);
    connect(reply, &QNetworkReply::finished, this, &ReportService::receivedResults);
}

void ReportService::receivedResults()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) return;
    // The reply belongs to the receiver and must not be deleted inside its own signal. deleteLater
    // waits for the event loop, so the reads below still find it alive.
    reply->deleteLater();
    // Without an HTTP answer the status attribute is unset and toInt() gives 0, so a broken
    // connection can't be taken for the accepted status 200.
    const SupportRequests::TicketOutcome outcome = SupportRequests::readTicketReply(
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), shownErrorString(reply));
    if (!outcome.accepted) {
        offerReportFile(outcome.errors);
        return;
    }
    if (errorService_)
        errorService_->requestShowMessage(ErrorService::MessageInfo, tr("Report sent"),
                                          tr("Thank you for your report!"));
    // Reset comes before the close request, since confirmClose asks its question as long as
    // modified() is true.
    resetReportValues();
    emit closeReportWindow();
}

// The server's texts are shown escaped: the question itself is rich text.
void ReportService::offerReportFile(const QStringList& errors)
{
    if (!errorService_) return;
    // The server's texts and the mail address are filled into separate strings before these are
    // joined, so a "%1" inside a server text is not replaced by the address. Errors "a<b" and "c"
    // appear as "a&lt;b,c".
    const QString question =
        tr("There was an error while submitting a report: <i>%1</i>.<br><br>Please, could you save this report into "
           "a file and send it <b>via email</b> to ")
            .arg(errors.join(QLatin1Char(',')).toHtmlEscaped()) +
        QStringLiteral("<b><a href=\"mailto:%1\">%1</a></b>?").arg(supportEmail());
    if (errorService_->raiseQuestion(question, QString(), ErrorService::MessageQuestion, ErrorService::ButtonLeft,
                                     tr("YES"), tr("NO")) != ErrorService::Yes)
        return;
    saveReportFile(errors);
}

void ReportService::saveReportFile(const QStringList& errors)
{
    FileRequest request;
    request.mode = FileRequest::Mode::SaveFile;
    request.caption = tr("Select an empty file for your report");
    request.startFolder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) +
                          QStringLiteral("/velmora-engine-report.log");
    request.nameFilter = tr("Velmora Engine Report file (*.log)");
    const QStringList chosen = FileChooser::current().chooseModal(request);
    // A cancelled choice ends here without resetting anything, so the report is still there for
    // another try.
    if (chosen.isEmpty() || chosen.first().isEmpty()) return;
    const QString path = chosen.first();

    QString text = reportText_;
    // writeReportLog opens the file in text mode, which on Windows writes each LF as CR LF.
    // Without this step "a\r\n" would end up there as "a\r\r\n".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QByteArray content = text.toUtf8() + QStringLiteral("\n\nReport couldn't be submitted, because of the error: %1\n\n")
                                                   .arg(errors.join(QStringLiteral(", ")))
                                                   .toUtf8();
    // The worker's function holds its own copies of the path and the content and uses no member;
    // only the function that takes the result touches this object.
    runDetached(
        this, [path, content] { return writeReportLog(path, content); },
        [this, path](bool saved) { reportFileWritten(path, saved); });
}

// A saved file ends the report as a delivered ticket does: values reset, then the window asked to
// close. After a failed write both are left out, so the user keeps the text.
void ReportService::reportFileWritten(const QString& path, bool saved)
{
    if (!errorService_) return;
    if (!saved) {
        errorService_->requestShowMessage(ErrorService::MessageError, tr("Cannot open selected file: %1.").arg(plainToRichText(path)));
        return;
    }
    errorService_->requestShowMessage(ErrorService::MessageInfo, tr("Thank you for your report!"), tr("File saved"));
    resetReportValues();
    emit closeReportWindow();
}
