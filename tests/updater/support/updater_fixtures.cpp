/*
 * Builds what the updater's tests work on and reads back what a run left behind. Keys, signatures
 * and plain archives come from openssl and tar run as child processes, while archives with unusual
 * entries are written through libarchive. The settings helpers change the user's stores, which
 * outlive a test, so a test that depends on them starts from clearStores(). Folders and records
 * are returned as sorted text lists that can be compared whole.
 */
#include "support/updater_fixtures.h"

#include <sys/sysmacros.h>

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QThread>

#include "app/identity/app_identity.h"
#include "testkit/backstop.h"
#include "uninstall_records.h"

namespace updatertest {

namespace {

// True only when the program ended normally with code 0 within the backstop; one that cannot be
// started gives false too. The output is handed over whatever the exit code.
bool runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(fixtures::kBackstopMs)) return false;
    if (output) *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

SigningKey makeSigningKey(const QString& folder, const QString& name)
{
    SigningKey key;
    key.privateKeyFile = QDir(folder).filePath(name + QStringLiteral(".pem"));
    const QString publicFile = key.privateKeyFile + QStringLiteral(".pub.der");
    runTool(QStringLiteral("openssl"),
            {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
             QStringLiteral("-out"), key.privateKeyFile});
    runTool(QStringLiteral("openssl"), {QStringLiteral("pkey"), QStringLiteral("-in"), key.privateKeyFile,
                                        QStringLiteral("-pubout"), QStringLiteral("-outform"), QStringLiteral("DER"),
                                        QStringLiteral("-out"), publicFile});
    // An Ed25519 public key in DER is a 12-byte header followed by the 32 raw key bytes, so the
    // last 32 bytes make the 64 hex digits. When openssl fails there is no file to read and
    // publicHex stays empty.
    key.publicHex = QString::fromLatin1(readFile(publicFile).right(32).toHex());
    return key;
}

bool signFile(const SigningKey& key, const QString& file)
{
    // -rawin passes the file itself, not a digest of it, since Ed25519 signs the whole message.
    // The result is the bare signature.
    return runTool(QStringLiteral("openssl"),
                   {QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-rawin"),
                    QStringLiteral("-inkey"), key.privateKeyFile, QStringLiteral("-in"), file,
                    QStringLiteral("-out"), file + QStringLiteral(".sig")});
}

bool makeArchive(const QString& contentFolder, const QString& archive)
{
    // -C enters the folder first, so names in the archive begin with "./" and not with the
    // folder's own name.
    return runTool(QStringLiteral("tar"),
                   {QStringLiteral("-C"), contentFolder, QStringLiteral("-czf"), archive, QStringLiteral(".")});
}

bool makeArchiveOf(const QString& archive, const QList<ArchiveEntry>& entries)
{
    struct archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    // The later steps are joined to this flag by &&: after the first failure no more headers or
    // data are written, but each entry and the writer are still freed.
    bool written = archive_write_open_filename(writer, QFile::encodeName(archive).constData()) == ARCHIVE_OK;
    for (const ArchiveEntry& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.toUtf8().constData());
        archive_entry_set_perm(entry, 0755);
        switch (item.type) {
        case ArchiveEntry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // A tar header states the size ahead of the bytes, so it has to be set before the
            // header is written and match the content.
            archive_entry_set_size(entry, item.content.size());
            break;
        case ArchiveEntry::Folder: archive_entry_set_filetype(entry, AE_IFDIR); break;
        case ArchiveEntry::SymbolicLink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.content.constData());
            break;
        case ArchiveEntry::HardLink:
            archive_entry_set_filetype(entry, AE_IFREG);
            // A hard link is a regular entry that names another one; it carries no bytes, so the
            // data step below leaves it out.
            archive_entry_set_hardlink(entry, item.content.constData());
            break;
        case ArchiveEntry::CharacterDevice:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdev(entry, makedev(1, 3));
            break;
        case ArchiveEntry::Pipe: archive_entry_set_filetype(entry, AE_IFIFO); break;
        }
        written = written && archive_write_header(writer, entry) == ARCHIVE_OK;
        if (item.type == ArchiveEntry::File)
            written = written && archive_write_data(writer, item.content.constData(), item.content.size()) == item.content.size();
        archive_entry_free(entry);
    }
    // Closing stands first so that it runs even after a failure. It writes the archive's end, and
    // its own result counts too.
    written = archive_write_close(writer) == ARCHIVE_OK && written;
    archive_write_free(writer);
    return written;
}

void writeRecordingProgram(const QString& path, const QString& recordFile, int exitCode)
{
    // printf repeats its format for each argument, so a call with a and b appends three lines.
    // ">>" keeps the lines of earlier runs. The record path stands in single quotes and must not
    // contain one.
    writeFile(path, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" >> '%1'\nexit %2\n")
                        .arg(recordFile)
                        .arg(exitCode)
                        .toUtf8());
    // writeFile() makes a file without execute permission, and the script could not be started as
    // a program.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

void writeFile(const QString& path, const QByteArray& content)
{
    // Missing parent folders are made first, so callers can write straight into a new tree. An
    // existing file is replaced.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(content);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty; recordedLines() relies on this while the record
    // does not exist yet.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList readLines(const QString& path)
{
    // Empty lines are dropped, so an empty argument recorded by a script does not show.
    return QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

namespace {

// A short file's text as it is, a longer one's length and digest.
QString shownContent(const QByteArray& content)
{
    // 64 bytes are still shown as text; from 65 on, the digest keeps failure messages short.
    if (content.size() <= 64) return QString::fromUtf8(content);
    return QStringLiteral("%1 bytes, SHA-256 %2")
        .arg(content.size())
        .arg(QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
}

}  // namespace

QStringList treeOf(const QString& folder)
{
    QStringList entries;
    // Hidden brings in dot files, and System brings in links whose target is gone.
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QFileInfo entry(walk.next());
        const QString name = QDir(folder).relativeFilePath(entry.filePath());
        // Links are tested first because isDir() follows them and would list a link to a folder as
        // a folder. symLinkTarget() gives an absolute path even for a relative link.
        if (entry.isSymLink()) entries << name + QStringLiteral(" -> ") + entry.symLinkTarget();
        else if (entry.isDir()) entries << name + QLatin1Char('/');
        else entries << name + QStringLiteral(": ") + shownContent(readFile(entry.filePath()));
    }
    // The walk's order depends on the file system.
    entries.sort();
    return entries;
}

QStringList allRecords()
{
    const UninstallRecords records;
    QStringList entries;
    for (const QString& key : records.keys()) {
        for (const QString& name : {UninstallRecords::uninstallString, UninstallRecords::previousVersion}) {
            const QString value = records.value(key, name);
            // A value that is unset and one that is empty look alike here: neither adds a line.
            if (!value.isEmpty()) entries << key + QLatin1Char('/') + name + QLatin1Char('=') + value;
        }
    }
    entries.sort();
    return entries;
}

QStringList recordedLines(const QString& recordFile)
{
    QStringList lines;
    // The condition also stores what it read, so `lines` holds the last reading, which is empty if
    // the wait ran out.
    waitUntil([&] { return !(lines = readLines(recordFile)).isEmpty(); });
    return lines;
}

void writeLockOfEndedProcess(const QString& lockFile)
{
    // The number is taken before waitForFinished(), as processId() is 0 once the process has
    // ended. Waiting also reaps it, so the number no longer stands for a process of ours.
    QProcess ended;
    ended.start(QStringLiteral("true"), QStringList());
    ended.waitForStarted();
    const qint64 pid = ended.processId();
    ended.waitForFinished();
    // What a live lock of ours holds, with the ended process's number.
    QByteArray content;
    {
        // Read while the lock is held, because QLockFile removes its file when `live` goes out of
        // scope.
        QLockFile live(lockFile);
        live.lock();
        content = readFile(lockFile);
    }
    // The process number is the file's first line. With "500\napp\nhost\n" and an ended process
    // 480, the result is "480\napp\nhost\n", so the rest still fits this program and machine.
    writeFile(lockFile, QByteArray::number(pid) + content.mid(content.indexOf('\n')));
}

namespace {

void setUpdatesSetting(const QString& name, const QVariant& value)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, identity::organisationName,
                       identity::productName);
    // An invalid value removes the entry instead of storing an empty one, so readers see the
    // setting as absent.
    if (value.isValid()) settings.setValue(QStringLiteral("updates/") + name, value);
    else settings.remove(QStringLiteral("updates/") + name);
    // Written out at once, so that a program started next reads the new value.
    settings.sync();
}

}  // namespace

void setPublicKey(const QString& hex)
{
    setUpdatesSetting(QStringLiteral("publicKey"), hex.isEmpty() ? QVariant() : QVariant(hex));
}

void setStallTime(int milliseconds)
{
    setUpdatesSetting(QStringLiteral("transferTimeout"), milliseconds > 0 ? QVariant(milliseconds) : QVariant());
}

void clearStores()
{
    QSettings records(QSettings::NativeFormat, QSettings::UserScope, identity::organisationName,
                      QStringLiteral("Uninstall"));
    records.clear();
    records.sync();
    // Only these two entries of the product's settings are removed; the others stay.
    setPublicKey({});
    setStallTime(0);
}

// before_ is declared first and so is initialised first, while the old folder is still the current
// one. If the folder cannot be entered, entered() is false.
InWorkingFolder::InWorkingFolder(const QString& folder)
    : before_(QDir::currentPath()), entered_(QDir::setCurrent(folder))
{
}

InWorkingFolder::~InWorkingFolder()
{
    QDir::setCurrent(before_);
}

QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // 7919 % 251 is 138, so the bytes run 0, 138, 25, 163 and so on. As 251 is prime, any 251
    // bytes in a row are all different.
    for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) % 251);
    return bytes;
}

QByteArray compressed(const QByteArray& bytes, int windowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound() is the most this input can take once compressed, so the single Z_FINISH call
    // below has room to end the stream without a loop.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(bytes.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const bool whole = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    // Empty means failure only: even empty input gives a wrapper's worth of bytes, 20 for gzip.
    return whole ? out : QByteArray();
}

bool waitUntil(const std::function<bool()>& condition, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // limit of 0, and one met in the last round still counts.
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        // Servers and timers on this thread do their work in here. The call returns at once when
        // nothing is pending, and the short sleep keeps the loop from using a whole core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace updatertest
