/*
 * Streams a gzip-compressed tar through libarchive and writes its entries below a folder. Each
 * header is checked for name and type before its entry is written, and the entry's data is then
 * read from the same reader. The first failure ends the loop; what was written before it stays on
 * disk. The walk that looks for odd entries does not use the reader: it judges what lies on disk.
 */
#include "archive_unpacker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace archiveunpacker {

namespace {

struct ReaderDeleter {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;

// The entry's name relative to the folder ("./a/b" gives "a/b", "./" gives
// ""), or nothing when the name may not be written.
std::optional<QString> relativeName(const QString& name)
{
    // An empty name is refused, while "./" passes: its parts drop out and leave an empty but
    // present result, which unpack takes for the top folder.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/'))) return std::nullopt;
    QStringList kept;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Refused even where the path would stay inside, as in "a/../b".
        if (part == QLatin1String("..")) return std::nullopt;
        if (part != QLatin1String(".")) kept << part;
    }
    return kept.join(QLatin1Char('/'));
}

QString nameOf(archive_entry* entry)
{
    // The UTF-8 form is null when the name cannot be converted; the raw bytes are then read in the
    // local encoding. An empty result is refused by relativeName.
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return QString::fromUtf8(utf8);
    if (const char* raw = archive_entry_pathname(entry)) return QString::fromLocal8Bit(raw);
    return {};
}

bool isPlain(archive_entry* entry)
{
    const auto type = archive_entry_filetype(entry);
    // A hard link in a tar can carry the type of a regular file, so the type alone would not
    // reveal it.
    return !archive_entry_hardlink(entry) && !archive_entry_symlink(entry) && (type == AE_IFREG || type == AE_IFDIR);
}

// Writes the entry's data to a new file; never follows or replaces
// anything already there.
Result::Kind writeFile(archive* reader, const QString& path, mode_t permissions)
{
    if (!QDir().mkpath(QFileInfo(path).path())) return Result::WriteFailed;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          permissions);
    // O_EXCL makes open fail with EEXIST when the name is taken, which is how a second file entry
    // of one name becomes Refused.
    if (fd < 0) return errno == EEXIST ? Result::Refused : Result::WriteFailed;
    Result::Kind kind = Result::Unpacked;
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int status = ARCHIVE_OK;
    while ((status = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
        // Each block brings its own offset, so gaps between the blocks of a sparse file are left
        // as holes. A short write counts as a failure.
        if (::pwrite(fd, block, size, offset) != static_cast<ssize_t>(size)) {
            kind = Result::WriteFailed;
            break;
        }
    }
    // The loop ends on everything but ARCHIVE_OK, and only ARCHIVE_EOF means that the data was
    // complete.
    if (kind == Result::Unpacked && status != ARCHIVE_EOF) kind = Result::Unreadable;
    // Closing can report a delayed write error; an earlier failure keeps its own kind.
    if (::close(fd) != 0 && kind == Result::Unpacked) kind = Result::WriteFailed;
    return kind;
}

Result::Kind writeEntry(archive* reader, archive_entry* entry, const QString& path)
{
    // The mask drops the set-ID and sticky bits and write access for group and others; owner read
    // and write are then added. So 0777 becomes 0755 and 0444 becomes 0644.
    const auto permissions = static_cast<mode_t>(archive_entry_perm(entry) & 0755) | S_IRUSR | S_IWUSR;
    // mkpath also succeeds for a folder that exists, so a folder's entry may come after its
    // contents.
    if (archive_entry_filetype(entry) == AE_IFDIR) return QDir().mkpath(path) ? Result::Unpacked : Result::WriteFailed;
    return writeFile(reader, path, permissions);
}

}  // namespace

Result unpack(const QString& archivePath, const QString& folder)
{
    Reader reader(archive_read_new());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK)
        return {Result::Unreadable, {}};
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const QString name = nameOf(entry);
        const std::optional<QString> relative = relativeName(name);
        if (!relative || !isPlain(entry)) return {Result::Refused, name};
        if (relative->isEmpty()) {
            if (archive_entry_filetype(entry) != AE_IFDIR) return {Result::Refused, name};
            continue;  // the archive's own top folder, "./"
        }
        const Result::Kind kind = writeEntry(reader.get(), entry, folder + QLatin1Char('/') + *relative);
        if (kind != Result::Unpacked) return {kind, name};
    }
    return status == ARCHIVE_EOF ? Result{} : Result{Result::Unreadable, {}};
}

QString firstOddEntry(const QString& folder)
{
    namespace fs = std::filesystem;
    const fs::path root(QFile::encodeName(folder).toStdString());
    std::error_code error;
    fs::recursive_directory_iterator entries(root, error), end;
    for (; !error && entries != end; entries.increment(error)) {
        // Judges a link itself, not its target.
        const fs::file_status status = entries->symlink_status(error);
        const bool plainFile = fs::is_regular_file(status) && entries->hard_link_count(error) == 1;
        if (!plainFile && !fs::is_directory(status))
            return QFile::decodeName(QByteArray::fromStdString(entries->path().lexically_relative(root).string()));
    }
    // A walk cut short by an error returns the folder itself, so it cannot pass for one that found
    // nothing.
    return error ? folder : QString();
}

}  // namespace archiveunpacker
