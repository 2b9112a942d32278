// velmora-upload: publishes one tile set file to the Velmora Cloud account
// from the command line.
//
//     velmora-upload upload FILE [-token TOKEN]
//
// The token comes from VELMORA_TOKEN when it is set and not empty, else
// from -token, else from what the graphical program stored; a -token value
// is wiped from the process's arguments right after parsing.

#include <QCoreApplication>
#include <QTimer>

#include "app/identity/app_identity.h"
#include "app/settings/settings_store.h"
#include "upload/command_line.h"
#include "upload/console_output.h"
#include "upload/upload_configuration.h"
#include "upload/velmora_upload.h"

namespace {

int showHelp(const QCommandLineParser& parser, int exitCode)
{
    console::writeOut(parser.helpText().toUtf8());
    return exitCode;
}

int runUpload(VelmoraUpload& driver)
{
    QObject::connect(&driver, &VelmoraUpload::operationFinished, QCoreApplication::instance(),
                     [](int returnCode) { QCoreApplication::exit(returnCode); });
    QTimer::singleShot(0, &driver, &VelmoraUpload::startOperation);
    return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv)
{
    // The standard streams are the terminal already: no console to attach to.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(identity::uploaderName);
    QCoreApplication::setOrganizationName(identity::organisationName);
    QCoreApplication::setOrganizationDomain(identity::organisationDomain);
    QCoreApplication::setApplicationVersion(identity::version);

    UploadCommandLine commandLine;
    const bool parsed = commandLine.parser.parse(QCoreApplication::arguments());
    hideOptionValues(argc, argv, "token");
    QCommandLineParser& parser = commandLine.parser;
    if (!parsed) {
        console::writeError(parser.errorText().toUtf8() + '\n');
        return 1;
    }
    if (parser.isSet(commandLine.help)) return showHelp(parser, 0);
    if (parser.isSet(commandLine.version)) {
        console::writeError(QStringLiteral("%1 %2\n")
                                .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion())
                                .toUtf8());
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) return showHelp(parser, 0);

    VelmoraUpload driver(&application);
    const int operation = operationCode(positional.first());
    if (operation != VelmoraUpload::kUpload) {
        if (operation > 0) driver.setOperation(operation);
        return showHelp(parser, operation > 0 ? 0 : 1);
    }
    driver.setOperation(operation);
    if (positional.size() != 2) {
        console::writeError("Please specify the input file.\n");
        return showHelp(parser, 0);
    }
    driver.setFilename(positional.at(1));

    const SettingsStore store;
    driver.configure(UploadConfiguration::read(store));
    driver.setAuthToken(chosenToken(qgetenv("VELMORA_TOKEN"), parser.isSet(commandLine.token),
                                    parser.value(commandLine.token), storedCloudToken(store)));
    return runUpload(driver);
}
