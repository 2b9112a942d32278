#pragma once
// The steps of the graphical program's start-up, in the order runGuiProgram
// takes them. Each runs once, on the main thread.

#include <memory>
#include <vector>

#include <QFontDatabase>
#include <QStringList>
#include <QVariantMap>

class QApplication;
class QLocale;
class QQmlApplicationEngine;
class QWebEngineUrlScheme;

namespace startup {

// Before the application object: Qt's logging rules (only when the
// environment has none) and, on Windows only, the platform's light mode.
void setQtEnvironment();
// Before the application object.
void initialiseWebEngine();
// The web engine keeps the environment's own flags: web security stays on
// and no profile folder is forced.
void setWebEngineFlags();
// The "qrc" scheme with its flags; the object must outlive the application.
std::unique_ptr<QWebEngineUrlScheme> registerQrcScheme();
constexpr int qrcSchemeFlags = 165;
// The C library prints and parses numbers with a decimal point. Called
// before the application object and again after it, whose constructor sets
// the user's locale.
void useCNumbers();
// Name, organisation, domain and version of the application.
void setApplicationIdentity();

struct FontRow {
    QString family;
    QStringList files;
    QString warning;
};
// Families carried in the resources, added when the system lacks them.
const std::vector<FontRow>& resourceFontRows();
// Adds the rows whose family is not in `installed`; warns once per row in
// which a file fails to load.
void addResourceFonts(const QStringList& installed);
void setWindowIcon(QApplication& application);
// Qt's own TLS defaults stay in force: certificates are verified.
void applyTlsDefaults();
// Installs the handler of the "gdal" scheme on the web engine's default
// profile and adds the application's user agent and build to its own.
void setUpWebProfile();
// The parameters of the analytics start event.
QVariantMap startParameters();
// "en_US" -> "en-us".
QString languageKey(const QLocale& locale);
void sendStartEvent();
// Loads the main QML file; a file without a root object ends the event
// loop with -1 once it runs.
void loadUserInterface(QQmlApplicationEngine& engine);

}  // namespace startup
