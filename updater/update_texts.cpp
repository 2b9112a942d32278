/*
 * Turns the updater's failures into the sentences shown to the user. Each function fills a fixed
 * template through QString::arg and returns it, keeping no state, so order of calls does not
 * matter. Raw bytes such as a server's reason phrase or an archive's version line pass through
 * `visible` first, while addresses, paths and exit codes go in as the caller gives them. The two
 * texts about HTTP error statuses share one helper for the status wording.
 */
#include "update_texts.h"

#include "updater_config.h"

namespace updatertexts {

// Works on single bytes, not characters, so "é" in UTF-8 comes out as \xc3\xa9. `limit` counts
// input bytes: with every byte escaped, the result can be four times as long. Escaping the
// backslash itself keeps a literal backslash followed by n distinct from a real line feed.
QString visible(const QByteArray& bytes, qsizetype limit)
{
    QString shown;
    for (const char c : bytes.left(limit)) {
        // Where char is signed, byte 0xC3 is negative; without this cast it would be widened to
        // ffffffc3 in the hex escape.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            shown += QLatin1Char('\\');
            shown += QLatin1Char(c);
        } else if (c == '\r') shown += QStringLiteral("\\r");
        else if (c == '\n') shown += QStringLiteral("\\n");
        else if (c == '\t') shown += QStringLiteral("\\t");
        else if (byte >= 0x20 && byte < 0x7f) shown += QLatin1Char(c);
        else shown += QStringLiteral("\\x%1").arg(uint(byte), 2, 16, QLatin1Char('0'));
    }
    // Input of exactly `limit` bytes gets no ellipsis. Since bytes outside ASCII are escaped
    // above, this character can only mean a cut.
    if (bytes.size() > limit) shown += QChar(0x2026);
    return shown;
}

// Besides an installer's own exit code, the unpacking path passes 2 for an unreadable archive and
// 3 for a failed write; -1 gives "IW-1".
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

QString lockFileInTheWay(const QString& lockFile)
{
    return QStringLiteral("The update cannot start: %1 is in the way of its lock (it is a link, a folder or a "
                          "special file, or names no running update and cannot be removed). Please remove it and "
                          "start the update again; this one has changed nothing.")
        .arg(lockFile);
}

QString installationsNotWritable(const QString& folder)
{
    return QStringLiteral("The update cannot be installed: the folder %1, which holds the installations of Velmora "
                          "Engine, cannot be written. Please start the update as a user who may write there, or "
                          "download the newest Velmora Engine version from our website; this one has changed "
                          "nothing.")
        .arg(folder);
}

QString saveFailed(const QString& path)
{
    return QStringLiteral("Failed to save file: %1").arg(path);
}

QString unsafeAddress(const QString& address)
{
    // An empty address would leave a gap in the sentence below, so it gets its own text.
    if (address.isEmpty()) return QStringLiteral("The update address is not a valid address.");
    return QStringLiteral("The update address %1 is not a secure (https) address.").arg(address);
}

QString invalidVersion(const QString& version)
{
    return QStringLiteral("The version \"%1\" cannot be installed: a version begins with a digit and holds only "
                          "letters, digits, blanks, '.', '-', '+' and '_', without \"..\".")
        .arg(visible(version.toUtf8()));
}

QString newFolderInTheWay(const QString& folder, const QString& why)
{
    // `why` must be a predicate such as "is a link", because it follows "and" directly.
    return QStringLiteral("%1 already exists and %2: move it away and update again").arg(folder, why);
}

QString refusedEntry(const QString& entry)
{
    return QStringLiteral("The downloaded update holds \"%1\", which is not a plain file or folder of the update. "
                          "Please download the newest Velmora Engine version from our website.")
        .arg(entry);
}

QString otherVersion(const QByteArray& found, const QString& requested)
{
    // `found` comes from the archive and is escaped; `requested` has already passed the version
    // check in `verifyDownload`.
    return QStringLiteral("The downloaded update is version \"%1\", not the version \"%2\" that was asked for. "
                          "Please download the newest Velmora Engine version from our website.")
        .arg(visible(found), requested);
}

QString downloadTooLarge(const QString& address)
{
    return QStringLiteral("The download from %1 was stopped: it is larger than the server announced or than an "
                          "update can be.")
        .arg(address);
}

namespace {

// Status 404 with "Not Found" gives "the HTTP error status 404 (Not Found)"; an empty reason drops
// the parentheses too.
QString statusNamed(int status, const QByteArray& reason)
{
    const QString named = reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(visible(reason, 100));
    return QStringLiteral("the HTTP error status %1%2").arg(QString::number(status), named);
}

}  // namespace

QString errorStatus(const QString& address, int status, const QByteArray& reason)
{
    // Both values go into one arg call, which replaces in a single pass. Chained calls would take
    // the "%1" of an escape like "%1F" in the address for a marker and put the status there.
    return QStringLiteral("The download from %1 failed: the server answered with %2.")
        .arg(address, statusNamed(status, reason));
}

QString signatureUnavailable(const QString& address, int status, const QByteArray& reason)
{
    return QStringLiteral("The downloaded update could not be verified: its signature %1 could not be fetched, the "
                          "server answered with %2. Please download the newest Velmora Engine version from our "
                          "website.")
        .arg(address, statusNamed(status, reason));
}

QString refusedRedirect(const QString& address, const QString& target)
{
    return QStringLiteral("The download from %1 was redirected to %2, which was refused: it is not a secure (https) "
                          "address.")
        .arg(address, target);
}

QString tooManyRedirects(const QString& address)
{
    return QStringLiteral("The download from %1 was redirected too many times.").arg(address);
}

QString brokenDownload(const QString& address)
{
    return QStringLiteral("The download from %1 is broken: the server's compressed data could not be decompressed.")
        .arg(address);
}

QString downloadFailed(const QString& address, const QString& description)
{
    // The template adds the full stop, so `description` should come without one.
    return QStringLiteral("The download from %1 failed: %2.").arg(address, description);
}

}  // namespace updatertexts
