#pragma once
// Fixtures of the updater's tests: signing keys and signed archives made
// with the openssl and tar commands, small recording programs standing in
// for installers, uninstallers and the graphical program, and the settings
// the updater reads.

#include <functional>
#include <ostream>

#include <QList>
#include <QString>
#include <QStringList>

#include "testkit/backstop.h"

// Texts in the tests' failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '[' << texts.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace updatertest {

struct SigningKey {
    QString privateKeyFile;  // PEM
    QString publicHex;       // as the setting updates/publicKey holds it
};

SigningKey makeSigningKey(const QString& folder, const QString& name = QStringLiteral("release"));
// Writes <file>.sig as the release script does.
bool signFile(const SigningKey& key, const QString& file);
// Packs the content of a folder at the archive's top level.
bool makeArchive(const QString& contentFolder, const QString& archive);

// One entry of an archive made entry by entry: a file's bytes, or the target
// of a link.
struct ArchiveEntry {
    enum Type { File, Folder, SymbolicLink, HardLink, CharacterDevice, Pipe };
    QString name;
    Type type = File;
    QByteArray content;
};
// A gzip-compressed tar archive of exactly these entries, names as given.
bool makeArchiveOf(const QString& archive, const QList<ArchiveEntry>& entries);
// An executable shell script that writes its own path and then its
// arguments, one a line, to `recordFile` and exits with `exitCode`.
void writeRecordingProgram(const QString& path, const QString& recordFile, int exitCode = 0);
// The lines such a program recorded, once it has recorded any (none after
// the wait): a program started on its own may record after its starter ended.
QStringList recordedLines(const QString& recordFile);
void writeFile(const QString& path, const QByteArray& content);
QByteArray readFile(const QString& path);
QStringList readLines(const QString& path);
// Every entry below `folder`, links not followed, as its path inside the
// folder followed by "/" for a folder, " -> target" for a link, or ": " and
// a file's text (its length and digest past 64 bytes); sorted.
QStringList treeOf(const QString& folder);
// Every uninstall record's "UninstallString" and "PreviousVersion" as
// "key/name=value", sorted.
QStringList allRecords();

// A lock file as an updater that has ended leaves it: the lock of a process
// of ours that is gone.
void writeLockOfEndedProcess(const QString& lockFile);

// The graphical program's "updates/publicKey" (empty: removed).
void setPublicKey(const QString& hex);
// The graphical program's "updates/transferTimeout" (0: removed).
void setStallTime(int milliseconds);
// Forgets every uninstall record, the public key and the stall time.
void clearStores();
// Makes a folder the test's working folder for as long as it lives.
class InWorkingFolder {
public:
    explicit InWorkingFolder(const QString& folder);
    ~InWorkingFolder();
    InWorkingFolder(const InWorkingFolder&) = delete;
    InWorkingFolder& operator=(const InWorkingFolder&) = delete;
    bool entered() const { return entered_; }

private:
    QString before_;
    bool entered_ = false;
};

// `size` bytes of a pattern that repeats only every 251 bytes, so that it
// shows a piece lost, doubled or moved.
QByteArray patterned(qsizetype size);
// zlib's compression of `bytes`, wrapped as `windowBits` says (31: gzip,
// 15: zlib, -15: no wrapper).
QByteArray compressed(const QByteArray& bytes, int windowBits);

// Runs the event loop until the condition holds or the limit passes; the
// limit is generous, so that a slow machine (load 40) is told from a hang.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = fixtures::kBackstopMs);

}  // namespace updatertest
