// cloud-standin PORT [OPTION]...: the tests' loopback Velmora Cloud as a
// program of its own (PORT 0: any free port). It prints its origin on the
// first line ("origin: http://127.0.0.1:PORT"; the ingest service is the
// origin + "/v1"), then one line per request it receives ("METHOD target")
// and serves until it is stopped. With --store DIR, every upload that is
// sent for processing is written to DIR under its announced file name and
// a line "stored: PATH" says so. With --lie NAME the cloud misbehaves:
// "silent-account" never answers the account request, "html-account"
// answers it with an HTML page, "one-byte-chunks" takes one byte of each
// chunk, "early-success" answers every chunk with 200. With
// --rewrite-after-first-chunk FILE, FILE is rewritten in place (every
// byte, its size kept) once the first chunk's bytes of the first upload
// arrive, before that chunk is answered: a tile set changed while it is
// being uploaded.

#include <iostream>
#include <memory>
#include <utility>

#include <QCommandLineParser>
#include <QCoreApplication>

#include "testkit/gui/cloud_stand_in.h"
#include "testkit/gui/file_rewrite.h"
#include "testkit/gui/resumable_upload_endpoint.h"

namespace {

void addOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral("A loopback stand-in of the Velmora Cloud."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("PORT"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."));
    parser.addOptions({
        {QStringLiteral("token"), QStringLiteral("The account token the cloud accepts."), QStringLiteral("TOKEN")},
        {QStringLiteral("hosting-key"), QStringLiteral("The account's hosting key."), QStringLiteral("KEY")},
        {QStringLiteral("plan"), QStringLiteral("The account's plan name."), QStringLiteral("PLAN")},
        {QStringLiteral("tiles-limit"), QStringLiteral("Most tile sets the account may hold."), QStringLiteral("N")},
        {QStringLiteral("store"), QStringLiteral("Folder for finished uploads."), QStringLiteral("DIR")},
        {QStringLiteral("tls"), QStringLiteral("Serve https with a self-signed certificate.")},
        {QStringLiteral("lie"), QStringLiteral("Misbehave: silent-account, html-account, one-byte-chunks, early-success."),
         QStringLiteral("NAME")},
        {QStringLiteral("rewrite-after-first-chunk"),
         QStringLiteral("Rewrite FILE in place once the first chunk of the first upload arrives."), QStringLiteral("FILE")},
    });
}

void applyOptions(const QCommandLineParser& parser, fixtures::CloudStandIn& cloud)
{
    fixtures::CloudAccount& account = cloud.account();
    if (parser.isSet(QStringLiteral("token"))) account.token = parser.value(QStringLiteral("token"));
    if (parser.isSet(QStringLiteral("hosting-key"))) account.hostingKey = parser.value(QStringLiteral("hosting-key"));
    if (parser.isSet(QStringLiteral("plan"))) account.plan = parser.value(QStringLiteral("plan"));
    if (parser.isSet(QStringLiteral("tiles-limit")))
        account.tilesCountLimit = parser.value(QStringLiteral("tiles-limit")).toInt();
    if (parser.isSet(QStringLiteral("store"))) cloud.setStoreFolder(parser.value(QStringLiteral("store")));
}

// The first chunk's bytes of the first upload rewrite the file before the
// chunk is answered.
void rewriteAfterFirstChunk(const QString& file, fixtures::CloudStandIn& cloud)
{
    auto pending = std::make_shared<bool>(true);
    cloud.setUploadPreparation([file, pending](fixtures::ResumableUploadEndpoint& endpoint) {
        QObject::connect(&endpoint, &fixtures::ResumableUploadEndpoint::chunkBytesArrived, [file, pending] {
            if (!std::exchange(*pending, false)) return;
            std::cout << "rewritten: " << file.toStdString() << (fixtures::rewriteInPlace(file) ? "" : " FAILED")
                      << std::endl;
        });
    });
}

// False when the name is not known.
bool applyLie(const QString& lie, fixtures::CloudStandIn& cloud)
{
    using Step = fixtures::CloudStandIn::Step;
    if (lie == QLatin1String("silent-account")) {
        cloud.answerAlways(Step::Account, fixtures::ScriptedReply::silence());
    } else if (lie == QLatin1String("html-account")) {
        cloud.answerAlways(Step::Account, fixtures::ScriptedReply::html(200, "<html><body>Maintenance</body></html>"));
    } else if (lie == QLatin1String("one-byte-chunks")) {
        cloud.setUploadPreparation([](fixtures::ResumableUploadEndpoint& endpoint) { endpoint.keepOnlyOfEveryChunk(1); });
    } else if (lie == QLatin1String("early-success")) {
        cloud.setUploadPreparation([](fixtures::ResumableUploadEndpoint& endpoint) { endpoint.answerEveryChunkWithSuccess(); });
    } else {
        return lie.isEmpty();
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    addOptions(parser);
    parser.process(application);
    bool ok = false;
    const QStringList arguments = parser.positionalArguments();
    const uint port = arguments.size() == 1 ? arguments.first().toUInt(&ok) : 0;
    if (!ok || port > 65535) {
        std::cerr << "Usage: cloud-standin PORT [--token T] [--hosting-key K] [--plan P] [--tiles-limit N] "
                     "[--store DIR] [--tls] [--lie NAME] [--rewrite-after-first-chunk FILE]\n";
        return 2;
    }
    const auto transport = parser.isSet(QStringLiteral("tls")) ? fixtures::ScriptedHttpServer::Transport::SelfSignedTls
                                                               : fixtures::ScriptedHttpServer::Transport::Plain;
    fixtures::CloudStandIn cloud(transport, quint16(port));
    if (!cloud.listening()) {
        std::cerr << "cloud-standin: could not listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    applyOptions(parser, cloud);
    if (parser.isSet(QStringLiteral("rewrite-after-first-chunk")))
        rewriteAfterFirstChunk(parser.value(QStringLiteral("rewrite-after-first-chunk")), cloud);
    if (!applyLie(parser.value(QStringLiteral("lie")), cloud)) {
        std::cerr << "cloud-standin: unknown --lie " << parser.value(QStringLiteral("lie")).toStdString() << "\n";
        return 2;
    }
    QObject::connect(&cloud, &fixtures::CloudStandIn::requestLogged, [](const QString& line) {
        std::cout << line.toStdString() << std::endl;
    });
    QObject::connect(&cloud, &fixtures::CloudStandIn::uploadStored, [](const QString& path) {
        std::cout << "stored: " << path.toStdString() << std::endl;
    });
    std::cout << "origin: " << cloud.origin().toString().toStdString() << std::endl;
    return application.exec();
}
