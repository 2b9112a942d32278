/*
 * Prepares Qt, the web engine, the C locale, the fonts and the application's identity, then
 * reports the start and loads the main page. The steps share no state of their own: they pass it
 * on through Qt's globals and the ServiceManager. The start event reads the name and version set
 * by setApplicationIdentity, and the last three steps look up services, so these must be
 * registered by then.
 */
#include "app/startup/startup_steps.h"

#include <clocale>

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickWebEngineProfile>
#include <QWebEngineUrlScheme>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include "app/identity/app_identity.h"
#include "app/identity/namespace.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "render/platform/platform.h"
#include "preview/server/tile_gdal_handler.h"
#include "support/analytics_service.h"

namespace startup {

void setQtEnvironment()
{
    // Rules already in the environment win, so a user can turn the QML messages back on.
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES")) qputenv("QT_LOGGING_RULES", "qml=false");
#ifdef Q_OS_WIN
    qputenv("QT_QPA_PLATFORM", "windows:darkmode=0");
#endif
}

void initialiseWebEngine() { QtWebEngineQuick::initialize(); }

void setWebEngineFlags() {}

std::unique_ptr<QWebEngineUrlScheme> registerQrcScheme()
{
    auto scheme = std::make_unique<QWebEngineUrlScheme>("qrc");
    scheme->setFlags(QWebEngineUrlScheme::Flags(qrcSchemeFlags));
    QWebEngineUrlScheme::registerScheme(*scheme);
    return scheme;
}

// Only the number category changes; the rest of the locale stays. Under a locale with a decimal
// comma, strtod would read "1.5" as 1 and stop at the point.
void useCNumbers() { std::setlocale(LC_NUMERIC, "C"); }

void setApplicationIdentity()
{
    QCoreApplication::setApplicationName(identity::productName);
    QCoreApplication::setOrganizationName(identity::organisationName);
    QCoreApplication::setOrganizationDomain(identity::organisationDomain);
    QCoreApplication::setApplicationVersion(identity::version);
}

const std::vector<FontRow>& resourceFontRows()
{
    // Built at the first call and kept until exit, so the returned reference stays valid.
    static const std::vector<FontRow> rows{
        {QStringLiteral("Open Sans"),
         {QStringLiteral(":/QML/Common/Fonts/OpenSans-Regular-400.ttf"),
          QStringLiteral(":/QML/Common/Fonts/OpenSans-SemiBold-600.ttf"),
          QStringLiteral(":/QML/Common/Fonts/OpenSans-Italic-400.ttf")},
         QStringLiteral("Open Sans font families were not loaded properly!")},
    };
    return rows;
}

void addResourceFonts(const QStringList& installed)
{
    for (const FontRow& row : resourceFontRows()) {
        // A family that the system has is left alone, so its own files are used rather than the
        // carried ones.
        if (installed.contains(row.family)) continue;
        bool failed = false;
        // The load stands left of the "||", so a failure does not keep the row's later files from
        // being tried; addApplicationFont returns -1 for a file it cannot load.
        for (const QString& file : row.files)
            failed = QFontDatabase::addApplicationFont(file) < 0 || failed;
        if (failed) qWarning().noquote() << row.warning;
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const QString emoji = QStringLiteral("Segoe UI Emoji");
    if (installed.contains(emoji))
        QFontDatabase::addApplicationFallbackFontFamily(QChar::Script_Common, emoji);
#endif
}

void setWindowIcon(QApplication& application)
{
    application.setWindowIcon(QIcon(QStringLiteral(":/Platform/Icons/velmora.ico")));
}

void applyTlsDefaults() {}

void setUpWebProfile()
{
    const Namespace* identity = ServiceManager::instance()->get<Namespace>();
    QQuickWebEngineProfile* profile = QQuickWebEngineProfile::defaultProfile();
    profile->installUrlSchemeHandler("gdal", new TileGDALHandler());
    // The scheme handler is in place by now, so without the identity service only the user agent
    // keeps its default.
    if (!identity) return;
    // Builds on the profile's current agent, so a second call would append the application's part
    // again.
    profile->setHttpUserAgent(QStringLiteral("%1 %2 Build/%3")
                                  .arg(profile->httpUserAgent(), identity->applicationUserAgent(),
                                       identity->buildNum()));
}

QString languageKey(const QLocale& locale)
{
    // The "C" locale, which has no territory, becomes "c".
    return locale.name().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

QVariantMap startParameters()
{
    // A missing service leaves its value an empty string; the key is still sent.
    const ServiceManager* registry = ServiceManager::instance();
    const AnalyticsService* analytics = registry->get<AnalyticsService>();
    SettingsService* settings = registry->get<SettingsService>();
    return {
        {QStringLiteral("screen_resolution"), analytics ? analytics->screenResolution() : QString()},
        {QStringLiteral("system_name"), QStringLiteral("Linux")},
        {QStringLiteral("system_version"), QString::fromStdString(operatingSystemName())},
        {QStringLiteral("language"), languageKey(QLocale::system())},
        {QStringLiteral("app_name"), QCoreApplication::applicationName()},
        {QStringLiteral("app_version"), QCoreApplication::applicationVersion()},
        {QStringLiteral("gui_cli"), QStringLiteral("gui")},
        {QStringLiteral("cpu_cores_available"), cpuCount()},
        {QStringLiteral("device_id"), settings ? settings->analyticsClientID() : QString()},
    };
}

void sendStartEvent()
{
    if (AnalyticsService* analytics = ServiceManager::instance()->get<AnalyticsService>())
        analytics->sendCustomEvent(QStringLiteral("start"), startParameters(), QString());
}

void loadUserInterface(QQmlApplicationEngine& engine)
{
    const QUrl mainFile(QStringLiteral("qrc:/QML/Application/main.qml"));
    // Connected before the load, which may report the failure while it runs. The call is queued
    // because exit() does nothing before the event loop has started; queued, it is delivered once
    // the loop runs.
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, QCoreApplication::instance(),
        [mainFile](QObject* object, const QUrl& url) {
            // The engine reports other files through the same signal; only a failure of the main
            // one ends the program.
            if (!object && url == mainFile) QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);
    engine.load(mainFile);
    if (engine.rootObjects().isEmpty()) return;
    if (SettingsService* settings = ServiceManager::instance()->get<SettingsService>())
        settings->setQmlRootObject(engine.rootObjects().first());
}

}  // namespace startup
