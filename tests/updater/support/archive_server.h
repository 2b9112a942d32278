#pragma once
// A loopback HTTP server for the updater's tests: answers GET requests for
// the files it was given, optionally without a length header (the body then
// ends with the connection), or stalling after half the body; anything else
// gets 404. It listens on 127.0.0.1 on a port of the system's choice and
// runs on the thread that made it.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

namespace updatertest {

// The body goes out in one piece, or with `pauseHalfway` in two, the second
// a moment after the first (clients report progress at most every 100 ms),
// or with `stallHalfway` as half, a moment later a quarter, then nothing.
struct ServedFile {
    QByteArray body;
    bool withLength = true;
    bool stallHalfway = false;
    bool pauseHalfway = false;
    QByteArray headers{};  // further header lines, each ending in "\r\n"
};

class ArchiveServer : public QObject {
    Q_OBJECT

public:
    explicit ArchiveServer(QObject* parent = nullptr);
    ~ArchiveServer() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>" followed by `path`.
    QString address(const QString& path) const;
    void serve(const QString& path, const ServedFile& file);
    // Serves every file of the folder under "/<file name>".
    void serveFolder(const QString& folder);
    QStringList requestedPaths() const { return requested_; }

private:
    void answer(QTcpSocket* socket);

    QTcpServer* server_;
    QHash<QString, ServedFile> files_;
    QStringList requested_;
};

}  // namespace updatertest
