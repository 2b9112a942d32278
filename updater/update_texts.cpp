#include "update_texts.h"

#include "updater_config.h"

namespace updatertexts {

QString installationFailed(int exitCode)
{
    return QStringLiteral("Sorry, the update installation has failed. Please contact %1 and report the status "
                          "code: IW%2, or download the newest Velmora Engine version from our website")
        .arg(QStringLiteral(VELMORA_UPDATER_SUPPORT_EMAIL))
        .arg(exitCode);
}

QString cleanupFailed(int exitCode)
{
    return QStringLiteral("Failed to perform the post-installation cleanup. Error code: %1").arg(exitCode);
}

QString saveFailed(const QString& path)
{
    return QStringLiteral("Failed to save file: %1").arg(path);
}

QString unsafeAddress(const QString& address)
{
    return QStringLiteral("The update address %1 is not a secure (https) address.").arg(address);
}

}  // namespace updatertexts
