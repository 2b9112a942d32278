#pragma once
// The program's identity constants, shared by start-up, the settings store and
// the identity service.

#include <QString>

#include "app/identity/product_version.h"

namespace identity {

inline const QString productName = QStringLiteral("Velmora Engine");
inline const QString version = QStringLiteral(VELMORA_PRODUCT_VERSION);
inline const QString organisationName = QStringLiteral("Velmora AG");
inline const QString organisationDomain = QStringLiteral("velmora.example");
inline const QString uploaderName = QStringLiteral("Velmora Upload");
// Name space of the name-based identifiers (UUID version 5).
inline const QString nameSpace = QStringLiteral("ff1f35d7-c1cf-4aa7-b389-b67072328833");

}  // namespace identity
