// Sending the product feedback: signed with the program's key when nobody
// is signed in, with the account's token otherwise.

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_service.h"
#include "cloud/cloud_service.h"
#include "cloud/network/cloud_error_texts.h"
#include "support/reports/report_service.h"
#include "support/reports/support_requests.h"

// Without a cloud service, or with an anonymous one, the feedback goes the signed way. Only there
// is the form's email checked, because only that text quotes it.
void ReportService::submitFeedback()
{
    if (cloudService_ && !cloudService_->anonymous()) {
        submitFeedbackLogged();
        return;
    }
    if (!isValidEmail(feedbackEmail_)) {
        if (errorService_)
            errorService_->requestShowMessage(ErrorService::MessageError,
                                              tr("Please enter email address in a valid format."),
                                              tr("Invalid email"));
        return;
    }
    submitFeedbackAnonymous();
}

// Closes the text of both kinds of feedback; empty without a Namespace service.
QString ReportService::feedbackAppInfo()
{
    if (!namespace_) return {};
    return namespace_->applicationName() + QLatin1Char(' ') + namespace_->applicationVersion();
}

QUrl ReportService::feedbackUrl() const
{
    return SupportRequests::feedbackUrl(settingsService_ ? settingsService_->cloudSite() : QUrl());
}

void ReportService::submitFeedbackAnonymous()
{
    // arg() binds to the literal alone and fills its three places in one pass, so a "%1" typed
    // into the message or a "%2" in the name stays as typed.
    const QString text = feedbackMessage_ + QStringLiteral("\n\n%1\n%2\n%3").arg(feedbackName_, feedbackEmail_, feedbackAppInfo());
    const QByteArray body = SupportRequests::feedbackBody(text, true);
    // The request is made from the same bytes that are posted, so the body must not change between
    // the two.
    postFeedback(SupportRequests::signedRequest(feedbackUrl(), body,
                                                settingsService_ ? settingsService_->supportKeyId() : QString(),
                                                settingsService_ ? settingsService_->supportSigningKey() : QString()),
                 body);
}

// The account's token goes only into the request's header, never a log.
void ReportService::submitFeedbackLogged()
{
    // The form's name and email are left out here, as the token identifies the sender. Needs a
    // cloudService_, which submitFeedback has checked before coming here.
    const QString text = feedbackMessage_ + QStringLiteral("\n\n%1").arg(feedbackAppInfo());
    const QByteArray body = SupportRequests::feedbackBody(text, false);
    postFeedback(SupportRequests::tokenRequest(feedbackUrl(), cloudService_->authorizationHeader(),
                                               namespace_ ? namespace_->applicationUserAgent() : QString()),
                 body);
}

void ReportService::postFeedback(const QNetworkRequest& request, const QByteArray& body)
{
    setSendingInProgress(true);
    QNetworkReply* reply = network_->post(request, body);
    connect(reply, &QNetworkReply::finished, this, &ReportService::submitFeedbackFinished);
}

// Learns its reply from sender(), so it works only as the slot of a reply's signal; a plain call
// returns at once.
void ReportService::submitFeedbackFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) return;
    // The reply is freed only after control is back in the event loop, so its error and texts can
    // still be read below.
    reply->deleteLater();
    // Cleared before the outcome is sorted out, so that each return below leaves the form out of
    // its sending state.
    setSendingInProgress(false);
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::HostNotFoundError) {
        if (errorService_)
            errorService_->requestShowMessage(
                ErrorService::MessageWarning,
                tr("It seems there is a problem with your internet connection. Please try again later."),
                tr("Sending failed"));
        return;
    }
    if (error != QNetworkReply::NoError) {
        // What happened, where the network says more than a failure (a
        // silence, an answer too large, a refused certificate).
        QString text = tr("Your feedback couldn't be sent. Please try again later.");
        const QString what = failedRequestText(reply);
        // Escaped so that a "<" in the network's text cannot act as markup in the message.
        if (!what.isEmpty()) text += QLatin1Char('\n') + what.toHtmlEscaped();
        if (errorService_) errorService_->requestShowMessage(ErrorService::MessageWarning, text, tr("Sending failed"));
        return;
    }
    if (errorService_)
        errorService_->requestShowMessage(ErrorService::MessageInfo, tr("Thank you for your feedback."),
                                          tr("Feedback submitted"));
    // Only success closes the dialog and clears the message; after a failure the text stays for
    // another try. The name and email are kept either way.
    emit closeFeedbackDialog();
    setFeedbackMessage(QString());
}
