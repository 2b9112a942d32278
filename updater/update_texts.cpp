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

QString invalidVersion(const QString& version)
{
    return QStringLiteral("The version \"%1\" cannot be installed: a version begins with a digit and holds only "
                          "letters, digits, blanks, '.', '-', '+' and '_', without \"..\".")
        .arg(version);
}

QString refusedEntry(const QString& entry)
{
    return QStringLiteral("The downloaded update holds \"%1\", which is not a plain file or folder of the update. "
                          "Please download the newest Velmora Engine version from our website.")
        .arg(entry);
}

QString otherVersion(const QString& found, const QString& requested)
{
    return QStringLiteral("The downloaded update is version \"%1\", not the version \"%2\" that was asked for. "
                          "Please download the newest Velmora Engine version from our website.")
        .arg(found, requested);
}

QString downloadTooLarge(const QString& address)
{
    return QStringLiteral("The download from %1 was stopped: it is larger than the server announced or than an "
                          "update can be.")
        .arg(address);
}

}  // namespace updatertexts
