/*
 * Compares an offered version with this build's own and writes a skipped one to the user's
 * settings.
 */
#include "support/updates/fv_ignored_versions.h"

#include <QCoreApplication>
#include <QSettings>

#include "app/identity/app_identity.h"
#include "support/updates/version_comparator.h"

bool FVIgnoredVersions::isIgnored(const QString& version)
{
    if (version == identity::version) return true;
    // A result of 1 means this build is newer: if its own version were 2.1.0, both 2.0.9 and
    // 2.1.0rc would be ignored.
    return VersionComparator::compare(identity::version.toUtf8(), version.toUtf8()) == 1;
}

void FVIgnoredVersions::rememberSkipped(const QString& version)
{
    if (version.isEmpty() || version == identity::version) return;
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                       QCoreApplication::applicationName());
    settings.setValue(QStringLiteral("FVLatestSkippedVersion"), version);
}
