// The routes of the tile server: fonts, sprites, the source list, and each
// source's documents and tiles.

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "app/utils/temp_folders.h"
#include "preview/server/server_response_worker.h"
#include "preview/server/server_tiles.h"
#include "preview/server/tile_server.h"
#include "preview/sources/base/viewer_source.h"

namespace {

// An array is written as an array; other values go through toObject, so one that is neither
// becomes an empty object.
QByteArray jsonText(const QJsonValue& value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
}

// Fonts/<stack>/<first>-<last>.pbf under the fonts folder, the stack one
// plain folder name; nothing that leaves the folder.
ServerReply fontReply(const QString& decodedPath, const QString& fontsFolder)
{
    static const QRegularExpression route(QStringLiteral("^/fonts/([^/\\\\]+)/(\\d+-\\d+)\\.pbf$"));
    const QRegularExpressionMatch match = route.match(decodedPath);
    if (!match.hasMatch()) return {};
    const QString stack = match.captured(1).toHtmlEscaped();
    // The stack comes from a percent-decoded path, so it can hold characters a plain URL segment
    // would not, such as a NUL from "%00".
    if (!Utils::isSinglePathComponent(stack) || stack.contains(QChar(0))) return {};
    // Canonical paths resolve links and "..", and are empty for files that do not exist. The slash
    // added to the root in the comparison matters: without it "/a/fonts-old/x.pbf" would count as
    // inside "/a/fonts".
    const QString root = QFileInfo(fontsFolder).canonicalFilePath();
    const QString file = QFileInfo(fontsFolder + QLatin1Char('/') + stack + QLatin1Char('/') + match.captured(2)
                                   + QStringLiteral(".pbf"))
                             .canonicalFilePath();
    if (root.isEmpty() || file.isEmpty() || !file.startsWith(root + QLatin1Char('/'))) return {};
    const QByteArray body = Utils::readFile(file);
    return {body, body.isEmpty() ? QString() : QStringLiteral("application/vnd.mapbox-vector-tile")};
}

// Answers the paths outside /sources. Only fonts use the decoded path, since their stack names may
// contain escaped spaces; the fixed routes compare the path as sent. An unknown path gives an
// empty reply, which is sent as 404.
ServerReply serverReply(const QString& path, const QString& decodedPath, const TileServer& server)
{
    if (decodedPath.startsWith(QLatin1String("/fonts/"))) return fontReply(decodedPath, server.fontsFolder());
    const QString json = QStringLiteral("application/json");
    if (path == QLatin1String("/sprites/basic.json")) return {server.spriteIndex(), json};
    if (path == QLatin1String("/sprites/basic.png")) return {server.spriteImage(), QStringLiteral("image/png")};
    if (path == QLatin1String("/")) return {jsonText(QJsonArray::fromStringList(server.sourceUids())), json};
    return {};
}

ServerReply sourceReply(const QStringList& segments, const QString& decodedPath, const TileServer& server)
{
    // Splitting "/sources/u1/style.json" gives "", "sources", "u1" and "style.json": the uid is
    // segment 2, the document is segment 3, and anything shorter names neither.
    if (segments.size() < 4) return {};
    SourceUse source = server.useSource(segments.at(2));
    if (!source) {
        qWarning("Can't find source");
        return {};
    }
    // The file extension must be present but is not compared with the source's format; the reply's
    // content type comes from the source.
    static const QRegularExpression tileRoute(QStringLiteral("^/sources/[^/]+/(\\d+)/(\\d+)/(\\d+)\\.[^/]*$"));
    const QRegularExpressionMatch tile = tileRoute.match(decodedPath);
    if (tile.hasMatch()) {
        bool ok[3] = {};
        const TileAddress address{tile.captured(1).toUInt(&ok[0]), tile.captured(2).toUInt(&ok[1]),
                                  tile.captured(3).toUInt(&ok[2])};
        // A number beyond 32 bits matches the digits but fails here, so it is answered as a
        // missing tile instead of being read as tile 0.
        if (!ok[0] || !ok[1] || !ok[2]) return {};
        // Read by the source's reading threads, which hold it themselves:
        // the request holds nothing while it waits.
        const std::shared_ptr<SourceGuard> guard = source->guard();
        source = SourceUse();
        return tileReply(guard, address, server.renders(), server.tileWaitBounds());
    }
    if (segments.size() != 4) return {};
    const QString json = QStringLiteral("application/json");
    // The document is built while `source` is still held, unlike a tile, which is read by other
    // threads.
    if (segments.at(3) == QLatin1String("style.json"))
        return {jsonText(QJsonObject::fromVariantMap(source->styleJSON().toVariant())), json};
    if (segments.at(3) == QLatin1String("tile.json"))
        return {jsonText(QJsonObject::fromVariantMap(source->tileJSON().toVariant())), json};
    return {};
}

}  // namespace

// Splits "GET /a HTTP/1.1" at runs of spaces and line ends into the method, the path and the rest;
// the protocol version is not looked at. A line of one word gets an empty reply and so a 404,
// while another method with a path gets no reply at all.
std::optional<ServerReply> answerRequestLine(const QByteArray& line, const TileServer& server)
{
    static const QRegularExpression separators(QStringLiteral("[ \\r\\n][ \\r\\n]*"));
    const QStringList words = QString::fromUtf8(line).split(separators);
    if (words.size() < 2) return ServerReply();
    if (words.at(0) != QLatin1String("GET")) {
        qWarning("Not GET Request");
        return std::nullopt;
    }
    const QString path = words.at(1);
    // Routing splits the raw path, so an encoded slash, "%2F", does not start a new segment. The
    // decoded form is passed along for the font and tile patterns.
    const QString decodedPath = QString::fromUtf8(QByteArray::fromPercentEncoding(path.toUtf8()));
    const QStringList segments = path.split(QLatin1Char('/'));
    if (segments.size() < 2 || segments.at(1) != QLatin1String("sources"))
        return serverReply(path, decodedPath, server);
    return sourceReply(segments, decodedPath, server);
}
