#include "sources/georef/georeferencer_service.h"

#include <QDebug>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "cloud/cloud_service.h"
#include "render/platform/platform.h"
#include "sources/georef/georeferencer_page_bridge.h"
#include "sources/georef/page_cipher.h"
#include "sources/georef/page_data.h"
#include "sources/inputs/source/source.h"

namespace {

const QString pagePath = QStringLiteral("/engine/assign-visually/v4/georeference");
const QString betaPagePath = QStringLiteral("/engine/assign-visually/v4beta/georeference");

QString lonLatText(double a, double b)
{
    return QStringLiteral("[%1, %2]").arg(a, 0, 'f', 6).arg(b, 0, 'f', 6);
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.isValid() && b.isValid() && a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

QJsonObject parseObject(const QByteArray& plain)
{
    const QJsonDocument document = QJsonDocument::fromJson(plain);
    return document.isObject() ? document.object() : QJsonObject();
}

}  // namespace

GeoreferencerService::GeoreferencerService(QObject* parent) : JSInjectable(parent)
{
    const ServiceManager* registry = ServiceManager::instance();
    namespace_ = registry->get<Namespace>();
    cloudService_ = registry->get<CloudService>();
    errorService_ = registry->get<ErrorService>();
    settingsService_ = registry->get<SettingsService>();
    initAutosaveDB();
    autosaveTimer_.setInterval(5000);
    autosaveTimer_.setSingleShot(true);
    if (autosave_.isOpen()) {
        autosaveTimer_.setSingleShot(false);
        connect(&autosaveTimer_, &QTimer::timeout, this, &GeoreferencerService::autosaveTick);
    }
    connect(this, &GeoreferencerService::gr_close, &autosaveTimer_, &QTimer::stop);
    bridge_ = new GeoreferencerPageBridge(this);
}

GeoreferencerService::~GeoreferencerService() = default;

QObject* GeoreferencerService::webChannelObject() { return bridge_; }

QString GeoreferencerService::srsWkt() const { return source_ ? source_->proj4() : QString(); }

// --- Page calls -------------------------------------------------------------

void GeoreferencerService::vl_init()
{
    if (!source_) {
        if (errorService_)
            errorService_->requestShowMessage(ErrorService::MessageError,
                                              tr("Invalid Georeferencer, missing selected raster file!"),
                                              tr("Missing source"), QString());
        emit gr_close();
        return;
    }
    if (pageKey().isEmpty()) {
        qWarning() << "Georeferencer: no page key is configured (georeferencer/pageKey); the page gets no data";
        return;
    }
    const QJsonObject data = georefpage::initObject(*source_, customer());
    enableSave_ = false;
    emit enableSaveChanged(false);
    const QByteArray plain = QJsonDocument(data).toJson(QJsonDocument::Compact);
    emit gr_init(QStringLiteral("{}"), pagecipher::encipher(pageKey(), plain));
    autosaveTimer_.start();
}

void GeoreferencerService::vl_save(const QString& data)
{
    if (!source_) return;
    pageData_ = data;
    saveToDatabase(autosaving_);
    autosaving_ = false;
    if (parseAfterSave_) {
        saveToSource(false);
        parseAfterSave_ = false;
        emit parseAfterSaveChanged(false);
    }
    if (closeAfterSave_) {
        closeAfterSave_ = false;
        emit gr_close();
        emit closeAfterSaveChanged(false);
    }
}

void GeoreferencerService::vl_done()
{
    emit closeGeoreferencer();
    autosaveTimer_.stop();
}

void GeoreferencerService::vl_clear() { pageData_.clear(); }

// --- Properties -------------------------------------------------------------

bool GeoreferencerService::writeFlag(bool& field, bool value)
{
    if (field == value) return false;
    field = value;
    return true;
}

void GeoreferencerService::setEnableSave(bool enable)
{
    if (writeFlag(enableSave_, enable)) emit enableSaveChanged(enable);
}

void GeoreferencerService::setCloseAfterSave(bool close)
{
    if (writeFlag(closeAfterSave_, close)) emit closeAfterSaveChanged(close);
}

void GeoreferencerService::setParseAfterSave(bool parse)
{
    if (writeFlag(parseAfterSave_, parse)) emit parseAfterSaveChanged(parse);
}

void GeoreferencerService::setLoading(bool loading)
{
    if (writeFlag(loading_, loading)) emit loadingChanged(loading);
}

void GeoreferencerService::setToLonLat(const QString& text)
{
    if (toLonLat_ == text) return;
    toLonLat_ = text;
    emit toLonLatChanged(text);
}

void GeoreferencerService::setFromLonLat(const QString& text)
{
    if (fromLonLat_ == text) return;
    fromLonLat_ = text;
    emit fromLonLatChanged(text);
}

void GeoreferencerService::convertToLonLat(double x, double y)
{
    toLonLat_ = source_ ? lonLatText(x, y) : QString();
    emit toLonLatChanged(toLonLat_);
}

void GeoreferencerService::convertFromLonLat(double lon, double lat)
{
    fromLonLat_ = source_ ? lonLatText(lon, lat) : QString();
    emit fromLonLatChanged(fromLonLat_);
}

void GeoreferencerService::openExternalLink(const QString& url)
{
    const QUrl address(url, QUrl::TolerantMode);
    const QString scheme = address.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || address.host().isEmpty()) {
        qWarning().noquote() << "Georeferencer: refused to open a link with the scheme"
                             << (scheme.isEmpty() ? QStringLiteral("(none)") : scheme);
        return;
    }
    QDesktopServices::openUrl(address);
}

// --- Run --------------------------------------------------------------------

void GeoreferencerService::setSource(Source* source)
{
    if (source_ == source) return;
    // The run of the previous image is over: its held autosave row must not
    // receive another image's data.
    stopAutosave();
    source_ = source;
    pageData_.clear();
    enableSave_ = closeAfterSave_ = parseAfterSave_ = false;
    emit enableSaveChanged(false);
    emit closeAfterSaveChanged(false);
    emit parseAfterSaveChanged(false);
    toLonLat_.clear();
    fromLonLat_.clear();
    emit srsWktChanged(srsWkt());
}

void GeoreferencerService::saveToSource(bool restore)
{
    if (!source_ || pageKey().isEmpty()) return;
    QJsonObject saved = parseObject(pagecipher::decipher(pageKey(), pageData_));
    if (saved.isEmpty() && restore && !previousPageKey().isEmpty())
        saved = parseObject(pagecipher::decipher(previousPageKey(), pageData_));
    if (saved.isEmpty()) return;
    georefpage::apply(*source_, saved, restore);
}

QString GeoreferencerService::getServiceLink() const
{
    // The setting's address has passed the service address check.
    const QUrl origin = settingsService_ ? settingsService_->georeferencerService() : QUrl();
    if (origin.isEmpty()) return QString();
    // The setting names the page's origin only; the paths are the page's.
    const QString base = origin.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                                         QUrl::RemoveFragment)
                             .toString();
    const bool beta = settingsService_ && settingsService_->betaTester();
    return base + (beta ? betaPagePath : pagePath);
}

void GeoreferencerService::setPageAddress(const QUrl& address) { pageAddress_ = address; }

georefpage::Customer GeoreferencerService::customer() const
{
    const QString version =
        namespace_ ? QStringLiteral("%1-%2-%3").arg(namespace_->applicationVersion(), namespace_->buildIter(),
                                                    namespace_->buildNum())
                   : QString();
    return {QString::fromStdString(operatingSystemName()), version, hostingKeyForPage()};
}

bool GeoreferencerService::isServiceAddress(const QUrl& address) const
{
    return sameOrigin(address, QUrl(getServiceLink()));
}

QString GeoreferencerService::hostingKeyForPage() const
{
    if (!cloudService_ || !isServiceAddress(pageAddress_)) return QString();
    return cloudService_->hostingKey();
}

QString GeoreferencerService::pageKey() const
{
    return settingsService_ ? settingsService_->georeferencerPageKey() : QString();
}

QString GeoreferencerService::previousPageKey() const
{
    return settingsService_ ? settingsService_->georeferencerPreviousPageKey() : QString();
}

// --- Autosave ---------------------------------------------------------------

void GeoreferencerService::initAutosaveDB()
{
    if (autosave_.isOpen()) return;
    autosave_.open(SettingsService::autosaveDatabasePath());
}

void GeoreferencerService::autosaveTick()
{
    autosaving_ = true;
    emit gr_save(false, false);
}

void GeoreferencerService::stopAutosave()
{
    autosave_.releaseHeldRow();
    autosaveTimer_.stop();
}

ImageIdentity GeoreferencerService::imageIdentity(const Source& source) const
{
    return {source.fileInfo().suffix().toUpper(), source.filename(), source.width(), source.height()};
}

void GeoreferencerService::saveToDatabase(bool isAutosave)
{
    if (!source_) return;
    const ImageIdentity image = imageIdentity(*source_);
    if (isAutosave) {
        if (!autosave_.storeAutosave(image, pageData_)) autosaveTimer_.stop();
        return;
    }
    if (!autosave_.hasHeldRow()) return;
    if (autosave_.storeManual(image, pageData_) != AutosaveDatabase::ManualResult::Failed) stopAutosave();
}

int GeoreferencerService::getAutosaveIndex(Source* source)
{
    if (!source || pageKey().isEmpty()) return -1;
    return autosave_.offerIndex(imageIdentity(*source));
}

bool GeoreferencerService::loadAutosave(int index)
{
    if (pageKey().isEmpty()) return false;
    const std::optional<QString> json = autosave_.readJson(index);
    if (!json) return false;
    pageData_ = *json;
    saveToSource(true);
    return true;
}
