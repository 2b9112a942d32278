#pragma once
// The local HTTP tile server that the preview pages load their tiles from.
// For now a stand-in: it serves no tile set; "/" answers the (empty) JSON
// list of its sources, every other path "404 Not Found". It listens only on
// the loopback address.

#include <QHash>
#include <QPointer>
#include <QString>
#include <QTcpServer>

class QTcpSocket;
class Source;
class ViewerSource;

class TileServer : public QTcpServer {
    Q_OBJECT

public:
    explicit TileServer(QObject* parent = nullptr);

    // The port that the server's page addresses use.
    void setPort(quint16 port);
    quint16 port() const { return port_; }

    // The preview object of a file (of an input `source` when `path` is
    // empty): an MBTiles or GeoPackage tile set, or a raster GDAL opens; kept
    // under its uid until removeSource. Null, with a log line, when the file
    // is none of these (a broken tile set included).
    virtual ViewerSource* addSource(Source* source, const QString& path);
    // Releases the preview kept under the uid; an unknown uid changes nothing.
    void removeSource(const QString& uid);

private:
    void answer(QTcpSocket* socket);

    quint16 port_ = 0;
    QHash<QString, QPointer<ViewerSource>> registry_;
};
