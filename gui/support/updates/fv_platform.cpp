/*
 * Picks the platform token at compile time; a build for anything but Windows counts as Linux, and
 * an empty name matches nothing.
 */
#include "support/updates/fv_platform.h"

QString FvPlatform::currentPlatform()
{
#if defined(Q_OS_WIN32)
    return QStringLiteral("Q_OS_WIN32");
#else
    return QStringLiteral("Q_OS_LINUX");
#endif
}

bool FvPlatform::matchesCurrentPlatform(const QString& name)
{
    const QString token = name.toUpper().trimmed();
    return !token.isEmpty() && token == currentPlatform();
}
