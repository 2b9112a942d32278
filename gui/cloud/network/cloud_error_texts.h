#pragma once
// The user texts of failed cloud requests, shared by the graphical program
// and the console uploader. The two differ in which answers have their
// "errors" list read, in one extra server message they explain, and in how
// the texts are joined; the graphical program also knows when the cloud was
// unreachable.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

class QNetworkReply;

struct CloudErrorTexts {
    QString supportSite;                   // address named in the fallback texts
    QList<int> listedStatuses{400, 403, 410};  // answers whose "errors" list is read
    bool explainUnauthorized = false;      // "Unauthorized" gets a text of its own

    static CloudErrorTexts graphical(const QString& supportSite);
    static CloudErrorTexts console(const QString& supportSite);

    // The "errors" array of an answer's body when its status is listed; else empty.
    QVariantList errorList(int status, const QByteArray& body) const;
    // One text per error object with a "message" (known messages explained),
    // or, when none, the connection text (unreachable) or the error-number text.
    QStringList texts(int status, const QVariantList& errors, bool unreachable = false) const;
};

// "Couldn't connect to Velmora Cloud server"
QString cloudConnectFailedText();
// "File upload failed:" and a line break, then the uploader's message.
QString transferFailedText(const QString& uploaderMessage);
// The console's form: the texts joined by line breaks, one more at the end.
QString consoleErrorMessage(const QStringList& texts);

// What happened to a request that ended without a usable answer of the
// server: cut for silence (with its length) or for a too large answer, a
// refused certificate, a redirect to another origin refused, the connection
// closed by the server. Empty for anything else (an HTTP error status, an
// unreachable server): the texts above say those. Addresses as shown.
QString failedRequestText(const QNetworkReply* reply);
// The network layer's own error text of the reply, whose words may quote
// the address whole, with every address as `ServiceAddress::shown` gives it.
QString shownErrorString(const QNetworkReply* reply);
// An announcement answer without "upload_url".
QString noUploadAddressText(const QUrl& answeredBy);
