// velmora-support-endpoint KEY_ID SIGNING_KEY [TOKEN] [--fail-ticket MESSAGE]:
// the support service's endpoints on 127.0.0.1 as a program of its own. It
// prints its origin on the first line, then one line per request:
// "ticket|feedback signature=ok|bad token=ok|bad". With --fail-ticket every
// ticket is refused (422) with that error message.

#include <iostream>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "testkit/gui/support_endpoint.h"

namespace {

const char* verdict(bool ok) { return ok ? "ok" : "bad"; }

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    QString failure;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--fail-ticket")); at >= 0 && at + 1 < arguments.size()) {
        failure = arguments.at(at + 1);
        arguments.remove(at, 2);
    }
    if (arguments.size() < 2 || arguments.size() > 3) {
        std::cerr << "Usage: velmora-support-endpoint KEY_ID SIGNING_KEY [TOKEN] [--fail-ticket MESSAGE]\n";
        return 2;
    }
    fixtures::SupportEndpoint endpoint(arguments.at(0), arguments.at(1), arguments.value(2));
    if (!endpoint.listening()) {
        std::cerr << "velmora-support-endpoint: could not listen on 127.0.0.1\n";
        return 1;
    }
    if (!failure.isEmpty()) {
        const QJsonObject error{{QStringLiteral("message"), failure}};
        const QJsonObject body{{QStringLiteral("errors"), QJsonArray{error}}};
        endpoint.script(fixtures::SupportEndpoint::ticketPath,
                        fixtures::ScriptedReply::json(QJsonDocument(body).toJson(QJsonDocument::Compact), 422));
    }
    QObject::connect(&endpoint, &fixtures::SupportEndpoint::supportRequestReceived,
                     [](const fixtures::SupportRequest& request) {
                         const bool ticket = request.request.path() == fixtures::SupportEndpoint::ticketPath.toLatin1();
                         std::cout << (ticket ? "ticket" : "feedback") << " signature=" << verdict(request.signatureValid)
                                   << " token=" << verdict(request.tokenValid) << std::endl;
                     });
    std::cout << endpoint.origin().toStdString() << std::endl;
    return application.exec();
}
