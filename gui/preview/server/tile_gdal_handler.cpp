/*
 * Answers the web engine's requests for gdal tiles. A request passes the initiator check, the
 * address parser and the cache; on a miss its source is looked up and the read is queued for
 * another thread. The result comes back as a call posted to the handler's thread, where the cache
 * is filled and the reply object answers the job. Each reply object answers its job at most once
 * and then deletes itself, whether the tile arrives, the read fails, the wait gives up or the job
 * disappears.
 */
#include "preview/server/tile_gdal_handler.h"

#include <QBuffer>
#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>
#include <QWebEngineUrlRequestJob>

#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "preview/server/gdal_tile_address.h"
#include "preview/server/scheme_tile_read.h"
#include "preview/server/tile_server.h"
#include "preview/server/tile_source_provider.h"
#include "preview/sources/base/source_guard.h"
#include "preview/sources/base/viewer_source.h"

// Queues calls to the handler's thread while the handler lives.
class TileGDALHandler::Poster {
public:
    explicit Poster(QObject* target) : target_(target) {}

    template <typename Call>
    void post(Call call)
    {
        // Held while the call is queued, so stop() cannot return, and the handler cannot be
        // destroyed, in the middle of a post. After stop() calls are dropped silently.
        QMutexLocker lock(&mutex_);
        if (target_) QMetaObject::invokeMethod(target_, std::move(call), Qt::QueuedConnection);
    }

    void stop()
    {
        QMutexLocker lock(&mutex_);
        target_ = nullptr;
    }

private:
    QMutex mutex_;
    // Null once the handler has begun to go.
    QObject* target_;
};

TileGDALReply::TileGDALReply(QObject* parent) : QObject(parent) {}

TileGDALReply::TileGDALReply(QWebEngineUrlRequestJob* job, const QString& uid, const QString& mimeType,
                             QObject* parent)
    : QObject(parent), job_(job), uid_(uid), mimeType_(mimeType)
{
    // The job can be destroyed before its tile arrives; this is how the reply learns of it and
    // drops its pointer.
    if (job) connect(job, &QObject::destroyed, this, &TileGDALReply::cleanJob);
}

// Starts a repeating timer that asks the wait at each step whether it gives up, and then fails the
// job. It has to run before the read is queued, so that a job destroyed in between can still
// withdraw the read.
void TileGDALReply::waitWithin(const std::shared_ptr<TileWait>& wait)
{
    wait_ = wait;
    waiting_ = new QTimer(this);
    connect(waiting_, &QTimer::timeout, this, [this] {
        if (!wait_->givesUp()) return;
        qInfo().noquote() << QStringLiteral("TileGDALHandler: Gave up the wait for a tile of") << uid_;
        failDelete(QWebEngineUrlRequestJob::RequestFailed);
    });
    waiting_->start(int(wait->bounds().step().count()));
}

void TileGDALReply::cleanJob()
{
    job_ = nullptr;
    // Without a wait there is no read to withdraw.
    if (!wait_) return;
    // Nobody waits for the tile any more: a read not begun is not run.
    wait_->giveUp();
    // A withdrawn read does not call back, so the reply must delete itself here. The job pointer
    // is already null, so nothing is failed.
    failDelete(QWebEngineUrlRequestJob::RequestAborted);
}

void TileGDALReply::submitDelete()
{
    if (waiting_) waiting_->stop();
    if (QWebEngineUrlRequestJob* job = job_.data()) {
        // Cleared before answering, so a later submit or failure finds no job and cannot answer it
        // twice.
        job_ = nullptr;
        // Owned by the job, because the web engine still reads from the buffer after this reply
        // object has been deleted.
        auto* buffer = new QBuffer(job);
        buffer->setData(data_);
        buffer->open(QIODevice::ReadOnly);
        job->reply(mimeType_.toUtf8(), buffer);
    }
    deleteLater();
}

// Stops the timer, fails the job if it is still there, and deletes the reply; safe to repeat,
// since the second call finds no job and deleteLater may be called again.
void TileGDALReply::failDelete(int error)
{
    if (waiting_) waiting_->stop();
    if (QWebEngineUrlRequestJob* job = job_.data()) {
        job_ = nullptr;
        job->fail(QWebEngineUrlRequestJob::Error(error));
    }
    deleteLater();
}

TileGDALHandler::TileGDALHandler(QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), poster_(std::make_shared<Poster>(this))
{
}

TileGDALHandler::~TileGDALHandler()
{
    // First, because reads still running share the poster and hold a plain pointer to the cache.
    // They touch the cache only inside posted calls, and after this no new one is queued; those
    // already queued are discarded with the handler.
    poster_->stop();
    cache_.clear();
}

void TileGDALHandler::cleanCache()
{
    cache_.clear();
    requestCounter_ = 0;
}

void TileGDALHandler::cleanCacheUid(const QString& uid) { cache_.removeUid(uid); }

// Admits the application's own qrc pages and the georeferencer page from the settings, which must
// match in scheme, host and port. A URL that names no port reports -1, and that is compared like
// any other value. Without settings or with an empty address only qrc pages pass.
bool TileGDALHandler::allowsInitiator(const QWebEngineUrlRequestJob& job) const
{
    const QUrl initiator = job.initiator();
    if (initiator.scheme() == QLatin1String("qrc")) return true;
    const SettingsService* settings = ServiceManager::instance()->get<SettingsService>();
    const QUrl georeferencer = settings ? settings->georeferencerService() : QUrl();
    return georeferencer.isValid() && !georeferencer.isEmpty() && initiator.scheme() == georeferencer.scheme()
           && initiator.host() == georeferencer.host() && initiator.port() == georeferencer.port();
}

ViewerSource* TileGDALHandler::keptSource(const QString& uid)
{
    const TileServer* server = ServiceManager::instance()->get<TileServer>();
    return server ? server->keptSource(uid) : nullptr;
}

TileSourceProvider::Lookup TileGDALHandler::taskSource(const QString& uid)
{
    const TileSourceProvider* provider = ServiceManager::instance()->find<TileSourceProvider>();
    // No provider counts as no task, so the request ends as not found.
    return provider ? provider->tileSource(uid) : TileSourceProvider::Lookup{TileSourceProvider::Lookup::NoTask};
}

void TileGDALHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QString path = job->requestUrl().path(QUrl::FullyDecoded);
    ++requestCounter_;
    // Comes before parsing and the cache, so a denied page cannot learn whether a path is valid or
    // a tile is known.
    if (!allowsInitiator(*job)) {
        qWarning().noquote() << QStringLiteral("TileGDALHandler: Request denied for") << job->initiator().toString();
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const std::optional<GdalTileAddress> address = parseGdalTilePath(path);
    if (!address) {
        qWarning().noquote() << QStringLiteral("TileGDALHandler: Invalid URL path") << path;
        job->fail(QWebEngineUrlRequestJob::UrlInvalid);
        return;
    }
    const QString prefix = QStringLiteral("TGH[%1/%2/%3] - ").arg(address->z).arg(address->x).arg(address->y);
    // From here the reply object answers the job: every way out must end in submitDelete or
    // failDelete, or hand the reply to startRead.
    auto* reply = new TileGDALReply(job, address->uid, gdalTileMimeType(address->extension), this);
    // The key is the whole decoded path with its stamp, so the same tile under a new stamp is a
    // miss. A hit is answered without looking up the source.
    if (const std::optional<QByteArray> cached = cache_.find(path)) {
        reply->setData(*cached);
        reply->submitDelete();
        return;
    }
    const TileSourceProvider::Lookup found = taskSource(address->uid);
    if (found.result == TileSourceProvider::Lookup::NoTask) {
        reply->failDelete(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (found.result == TileSourceProvider::Lookup::NoPreview) {
        qWarning().noquote() << prefix + QStringLiteral("TileGDALHandler: ViewerSource not exists") << address->uid;
        reply->failDelete(QWebEngineUrlRequestJob::UrlInvalid);
        return;
    }
    ViewerSource* source = found.source;
    // A page's own preview of a path, such as a rendered folder's.
    if (!source) source = keptSource(address->uid);
    if (!source) {
        qWarning().noquote() << prefix + QStringLiteral("TileGDALHandler: Source UID not found for") << address->uid;
        reply->failDelete(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // Recorded before the read, so the index may name a path whose tile never arrives; removing
    // such a path from the cache does nothing.
    cache_.recordUid(address->uid, path);
    startRead(source, address->z, address->x, address->y, path, address->uid, reply, prefix);
}

void TileGDALHandler::startRead(ViewerSource* source, int z, int x, int y, const QString& path, const QString& uid,
                                TileGDALReply* reply, const QString& prefix)
{
    const std::shared_ptr<SourceGuard> guard = source->guard();
    // A retired source takes no new reads, so the request fails as not found before a wait is
    // made.
    if (guard->retired()) {
        reply->failDelete(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    const auto wait = std::make_shared<TileWait>(guard, waitBounds_);
    // Nothing has been queued and no timer runs yet, so failing the reply is all there is to undo.
    if (wait->givesUp()) {
        reply->failDelete(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    reply->waitWithin(wait);
    std::shared_ptr<Poster> poster = poster_;
    TileCache* cache = &cache_;
    // The reply goes when its wait gives up; a read that began still
    // keeps its tile.
    const QPointer<TileGDALReply> waiting(reply);
    // The callback runs on a reading thread, or on the one that drops the read, so it must not
    // touch the reply or the cache itself. It only logs and posts; the guarded pointer is tested
    // in the posted call, on the thread where the reply is deleted.
    readSchemeTile(wait, z, x, y, requestCounter_, [=](const SchemeTileRead& read) {
        switch (read.outcome) {
        case SchemeTileRead::Gone:
            poster->post([waiting] {
                if (waiting) waiting->failDelete(QWebEngineUrlRequestJob::UrlNotFound);
            });
            return;
        case SchemeTileRead::Unreadable:
            qWarning().noquote() << prefix + QStringLiteral("TileGDALHandler: Cannot getTile ") << uid << z << x << y;
            poster->post([waiting] {
                if (waiting) waiting->failDelete(QWebEngineUrlRequestJob::UrlInvalid);
            });
            return;
        case SchemeTileRead::TooLarge:
            qWarning().noquote() << prefix + QStringLiteral("TileGDALHandler: Tile too large when inflated ") << uid;
            poster->post([waiting] {
                if (waiting) waiting->failDelete(QWebEngineUrlRequestJob::RequestFailed);
            });
            return;
        case SchemeTileRead::Read:
            break;
        }
        // The handler (and its cache) lives while it can still take posts.
        poster->post([cache, path, waiting, data = read.bytes] {
            cache->insert(path, data);
            if (!waiting) return;
            waiting->setData(data);
            waiting->submitDelete();
        });
    });
}
