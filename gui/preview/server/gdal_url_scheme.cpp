/*
 * Describes the "gdal" scheme to the web engine: one function builds the flags and the other
 * registers a scheme that carries them.
 */
#include "preview/server/gdal_url_scheme.h"

#include <QWebEngineUrlScheme>

int gdalUrlSchemeFlags()
{
    QWebEngineUrlScheme::Flags flags = QWebEngineUrlScheme::SecureScheme
                                       | QWebEngineUrlScheme::LocalAccessAllowed
                                       | QWebEngineUrlScheme::ContentSecurityPolicyIgnored
                                       | QWebEngineUrlScheme::CorsEnabled;
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    flags |= QWebEngineUrlScheme::FetchApiAllowed;
#endif
    // Returned as a plain int, so callers of the header need no web engine types; registration
    // casts it back.
    return int(flags);
}

void registerGdalUrlScheme()
{
    QWebEngineUrlScheme scheme("gdal");
    scheme.setFlags(QWebEngineUrlScheme::Flags(gdalUrlSchemeFlags()));
    QWebEngineUrlScheme::registerScheme(scheme);
}
