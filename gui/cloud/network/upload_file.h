#pragma once
// The file an upload sends, opened and read where a wait on it holds no
// window: the uploader opens it and reads each chunk on a worker. Chunks are
// read at their offsets (no shared file position), so successive workers
// share one descriptor; it closes with the last holder.

#include <QByteArray>
#include <QString>

#include <memory>

class UploadFile {
public:
    // The opened file, or null when it cannot be opened (a folder, a missing
    // or unreadable file). May wait on the file.
    static std::shared_ptr<const UploadFile> open(const QString& path);

    ~UploadFile();
    UploadFile(const UploadFile&) = delete;
    UploadFile& operator=(const UploadFile&) = delete;

    // The size in bytes when it was opened.
    qint64 size() const { return size_; }
    // `length` bytes from `start`; fewer when the file ends or a read fails.
    // May wait on the file.
    QByteArray read(qint64 start, qint64 length) const;

private:
    UploadFile(int descriptor, qint64 size) : descriptor_(descriptor), size_(size) {}

    int descriptor_;
    qint64 size_;
};
