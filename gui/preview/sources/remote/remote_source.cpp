/*
 * Fetches a TileJSON document over HTTP and answers questions about the tile set from it. A
 * download runs from downloadTileJson through limitReply to downloadFinished, which stores the
 * document, sets the ready flag and emits tileJsonReadyChanged; the constructor's connection then
 * passes the news on as the separate property signals. The getters compute their answers from the
 * stored document at each call, with Web Mercator defaults where it names no coordinate system or
 * grid.
 */
#include "preview/sources/remote/remote_source.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <cmath>

#include "preview/sources/base/web_mercator.h"

namespace {

constexpr double mercatorZeroLevelResolution = 156543.03392804097;
// Why a reply was ended before the server finished it.
const char* const endedBecause = "velmoraEndedBecause";
constexpr qsizetype loggedBodyBytes = 1024;

QNetworkRequest tileJsonRequest(const QString& url)
{
    // Tolerant parsing lets Qt repair small slips in a typed address, such as spaces; tiles()
    // parses the address the same way.
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    // The certificate is checked even where the process defaults turned
    // checking off.
    QSslConfiguration tls = request.sslConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
    return request;
}

void logFailure(int status, const QByteArray& detail)
{
    qWarning("RemoteSource - downloading tileJSON failed");
    qWarning().noquote() << QStringLiteral("Status code: %1").arg(status);
    qWarning().noquote() << QString::fromUtf8(detail.left(loggedBodyBytes));
}

QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

}  // namespace

RemoteSource::RemoteSource(QObject* parent) : ViewerSource(parent), network_(new QNetworkAccessManager(this))
{
    connect(this, &RemoteSource::tileJsonReadyChanged, this, &RemoteSource::onTileJsonReadyChanged);
}

RemoteSource::~RemoteSource() = default;

void RemoteSource::setTileJsonUrl(const QString& url)
{
    if (url == tileJsonUrl_) return;
    // Only marks the source as not ready; no download starts here. The ready signal goes out
    // before the address changes, so its receivers still see the old one.
    tileJsonReady_ = false;
    emit tileJsonReadyChanged(false);
    tileJsonUrl_ = url;
    emit tileJsonUrlChanged(url);
}

void RemoteSource::downloadTileJson(QString url)
{
    tileJsonReady_ = false;
    tileJsonUrl_ = url;
    QNetworkReply* reply = network_->get(tileJsonRequest(url));
    // Connecting after get() loses nothing, since the reply's signals arrive through the event
    // loop.
    limitReply(reply);
    connect(reply, &QNetworkReply::finished, this, &RemoteSource::downloadFinished);
}

void RemoteSource::downloadTileJson()
{
    if (!tileJsonUrl_.isEmpty()) downloadTileJson(tileJsonUrl_);
}

// Ends the reply when it takes longer than the time limit or announces or
// brings a body beyond the size limit; it then finishes as a failure.
void RemoteSource::limitReply(QNetworkReply* reply)
{
    // As a child of the reply the timer dies with it, so it cannot fire for a reply already
    // deleted.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply] {
        // The reason must be set before abort(), because aborting emits finished and
        // downloadFinished reads the property there.
        reply->setProperty(endedBecause, QByteArrayLiteral("No complete answer in time"));
        reply->abort();
    });
    timer->start(downloadTimeout_);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // `total` is -1 while the length is unknown and passes this test; such a body is stopped
        // once the bytes received exceed the limit.
        if (received <= kMaxBodyBytes && total <= kMaxBodyBytes) return;
        reply->setProperty(endedBecause, QByteArrayLiteral("The answer is larger than 16 MiB"));
        reply->abort();
    });
}

void RemoteSource::downloadFinished()
{
    // sender() is null when the slot is called directly rather than by a reply's signal.
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) return;
    // Scheduled before the first early return, so that failed replies are released too.
    reply->deleteLater();
    // Stays 0 when no HTTP answer arrived, for example after a refused connection.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray ended = reply->property(endedBecause).toByteArray();
    // Checked before error(), which would only report a cancelled operation and hide the real
    // reason.
    if (!ended.isEmpty()) {
        logFailure(status, ended);
        return;
    }
    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        logFailure(status, body.isEmpty() ? reply->errorString().toUtf8() : body);
        return;
    }
    // Broken JSON gives a null document, so this one test turns away both unparsable bodies and
    // arrays.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) {
        // An error page served with status 200 is no tile set.
        logFailure(status, QByteArrayLiteral("The answer is no JSON object: ") + body);
        return;
    }
    TileJSON tileJSON;
    tileJSON.fromVariant(document.object().toVariantMap());
    // The document has to be in place before the flag and the signal, since the receivers read
    // their values from it.
    setTileJSON(tileJSON);
    tileJsonReady_ = true;
    emit tileJsonReadyChanged(true);
}

void RemoteSource::onTileJsonReadyChanged()
{
    // The signal is also emitted with false, when there is no new document to announce.
    if (!tileJsonReady_) return;
    announceDocumentProperties();
    emit isVectorChanged(isVector());
    emit minZoomChanged(minZoom());
    emit maxZoomChanged(maxZoom());
    emit vectorLayersChanged(vectorLayers());
}

QString RemoteSource::tiles() const
{
    const QStringList addresses = tileJSON().tiles();
    if (!addresses.isEmpty() && !addresses.first().isEmpty()) return addresses.first();
    QUrl folder(tileJsonUrl_, QUrl::TolerantMode);
    QString path = folder.path();
    // For the path /maps/city/tiles.json this leaves /maps/city/, and the loop below then drops
    // the slash, as the template brings its own. A path without a slash becomes empty.
    path.truncate(path.lastIndexOf(QLatin1Char('/')) + 1);
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    folder.setPath(path);
    // All three arguments go in with one arg() call, so a percent sign in the address is not taken
    // for a placeholder.
    return QStringLiteral("%1/{z}/{x}/{%2}%3")
        .arg(folder.toString(), isTms() ? QStringLiteral("-y") : QStringLiteral("y"), ext());
}

QByteArray* RemoteSource::readTile(int, int, int, int) { return nullptr; }

bool RemoteSource::isVector() const { return tileJSON().format() == QLatin1String("pbf"); }

QString RemoteSource::ext() const
{
    const QString format = tileJSON().format();
    // A hybrid set has no single extension, so its addresses end after the row.
    return format == QLatin1String("hybrid") ? QString() : QLatin1Char('.') + format;
}

QString RemoteSource::epsg() const
{
    const QString crs = tileJSON().crs();
    return crs.isEmpty() ? QStringLiteral("EPSG:3857") : crs;
}

QString RemoteSource::mapExtent() const
{
    const TileJSON document = tileJSON();
    // A valid extent is used as it stands; otherwise the bounds are converted to Web Mercator, and
    // "[]" stands for bounds that cannot be.
    if (document.extent().valid) return boundsText(document.extent());
    TileJSON::TileBounds metres;
    return boundsToWebMercator(document.bounds(), &metres) ? boundsText(metres) : QStringLiteral("[]");
}

QString RemoteSource::gridExtent() const
{
    const QVariantMap grid = tileJSON().tileMatrixSet();
    if (grid.isEmpty()) return QString::fromLatin1(webMercatorSquareText);
    QStringList values;
    for (const char* key : {"min_x", "min_y", "max_x", "max_y"})
        values << fixed(grid.value(QLatin1String(key)).toDouble(), 9);
    return QStringLiteral("[%1]").arg(values.join(QStringLiteral(", ")));
}

QString RemoteSource::zeroResolution() const
{
    const QVariantMap grid = tileJSON().tileMatrixSet();
    if (grid.isEmpty()) return fixed(mercatorZeroLevelResolution, 11);
    const QVariantList items = grid.value(QStringLiteral("items")).toList();
    const QVariantMap first = items.value(0).toMap();
    // A missing level number also reads as 0. With an empty item list the result is thus an empty
    // text, which maxResolution replaces by the Web Mercator value.
    if (first.value(QStringLiteral("zoom_level")).toInt() == 0)
        // A number or a text, as the server wrote it.
        return first.value(QStringLiteral("pixel_x_size")).toString();
    const QVariantMap last = items.value(items.size() - 1).toMap();
    // Without a level 0 its pixel size is worked back from the last item, assuming that each level
    // halves it: 100 at level 3 gives 100 * 2^3 = 800.
    return fixed(last.value(QStringLiteral("pixel_x_size")).toDouble() *
                     std::pow(2.0, last.value(QStringLiteral("zoom_level")).toInt()),
                 15);
}

QString RemoteSource::maxResolution() const
{
    bool isNumber = false;
    double zero = zeroResolution().toDouble(&isNumber);
    if (!isNumber) zero = mercatorZeroLevelResolution;
    // Goes the other way: 800 at level 0 with a maximum zoom of 3 gives 100.
    return fixed(zero / std::pow(2.0, maxZoom()), 15);
}
