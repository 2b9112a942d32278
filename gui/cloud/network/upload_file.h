#pragma once
// The file an upload sends, opened and read where a wait on it holds no
// window: the uploader opens it and reads each chunk on a worker. Chunks are
// read at their offsets (no shared file position), so successive workers
// share one descriptor; it closes with the last holder.
//
// Only a regular file is sent: a pipe, a FIFO or a device has no size to
// announce and no bytes to read again for a repeated chunk, so it is refused
// naming it, and its open never waits for a writer. Nor is a tile set whose
// write-ahead log ("-wal") still holds changes: the file alone lacks them.
// What is sent is the file as it was when it was opened: its size, its
// times and the file its name stands for are taken then; every chunk read
// looks that the open file kept its size and times, and the read of the
// last chunk looks again after the bytes were read and also that the name
// still stands for it. A change, or a read that comes back short, fails the
// chunk naming the file.

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <memory>

class UploadFile {
public:
    // The text refusing a path that names a FIFO, a device or a socket (links
    // followed), or a tile set whose "-wal" beside it holds frames, naming
    // it and saying why; empty for any other regular file, a folder and a
    // path that names nothing (the open tells those). Looks at the paths
    // without opening them, so it never waits for a writer and folds no log
    // in.
    static QString refusal(const QString& path);

    // The opened file, or null with `failure` saying why. May wait on the
    // file (a stalled share, another program's lease on it), never for the
    // writer of a FIFO.
    static std::shared_ptr<const UploadFile> open(const QString& path, QString* failure);

    ~UploadFile();
    UploadFile(const UploadFile&) = delete;
    UploadFile& operator=(const UploadFile&) = delete;

    struct Chunk {
        QByteArray bytes;
        QString failure;  // empty when the bytes were read whole from the file as it was opened
    };

    // The size in bytes when it was opened.
    qint64 size() const { return qint64(opened_.st_size); }
    // `length` bytes from `start`, or the failure naming the file: a read
    // error, fewer bytes than asked, or a file that changed since it was
    // opened. May wait on the file.
    Chunk read(qint64 start, qint64 length) const;

private:
    UploadFile(QString path, int descriptor, const struct stat& opened)
        : path_(std::move(path)), descriptor_(descriptor), opened_(opened)
    {
    }
    bool keepsItsFacts() const;
    bool stillNamed() const;

    QString path_;
    int descriptor_;
    struct stat opened_;
};
