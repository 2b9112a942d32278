/*
 * Keeps the basemaps as a flat list model and rebuilds it from the default addresses followed by
 * the links in the settings. A changed hosting key starts initBasemaps, which clears the rows and
 * passes each address to addBasemapJSON. The initializing_ flag separates a rebuild from a user's
 * own addition: while it is set, new rows are not written to the settings and load errors stay
 * silent.
 */
#include "preview/basemaps/basemap_service.h"

#include <QNetworkAccessManager>

#include "app/framework/usage_events.h"
#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "cloud/cloud_service.h"
#include "preview/basemaps/basemap_addresses.h"

BasemapService::BasemapService(QObject* parent) : QAbstractListModel(parent)
{
    const ServiceManager* registry = ServiceManager::instance();
    analyticsService_ = registry->get<UsageEvents>();
    cloudService_ = registry->get<CloudService>();
    errorService_ = registry->get<ErrorService>();
    settingsService_ = registry->get<SettingsService>();
    if (settingsService_) selectedRawUrl_ = settingsService_->selectedBasemap();
    // Read once here, so a later change of the map API setting does not alter the defaults of this
    // object. Without settings the origin is empty.
    defaultUrls_ = BasemapAddresses::defaults(settingsService_ ? settingsService_->mapApiService() : QUrl());
    network_ = new QNetworkAccessManager(this);
    connect(network_, &QNetworkAccessManager::finished, this, &BasemapService::downloadFinished);
    if (cloudService_)
        connect(cloudService_, &CloudService::hostingKeyChanged, this, &BasemapService::onHostingKeyChanged);
}

void BasemapService::setTimings(int transferTimeout, int rebuildDelay)
{
    transferTimeout_ = transferTimeout;
    rebuildDelay_ = rebuildDelay;
}

QString BasemapService::selectedUrl() const
{
    // The selection starts at -1 and may not match a row while the list is empty, so an index out
    // of range gives an empty address.
    return selected_ >= 0 && selected_ < rows_.size() ? rows_[selected_].address : QString();
}

// ---- The model ---------------------------------------------------------------

int BasemapService::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant BasemapService::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const BasemapEntry& entry = rows_[index.row()];
    switch (role) {
    case NameRole: return entry.name;
    case AddressRole: return entry.address;
    case PreviewRole: return entry.preview;
    // Derived from the one selected index rather than stored in the entries, so two rows can never
    // both report being selected.
    case SelectedRole: return index.row() == selected_;
    case DefaultBasemapRole: return entry.defaultBasemap;
    default: return {};
    }
}

bool BasemapService::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Writing acts as a command here: only a true value does anything, so a row cannot be
    // deselected by writing false; another row has to be selected instead.
    if (!index.isValid() || index.row() >= rows_.size() || !value.toBool()) return false;
    if (role == SelectedRole) {
        setSelected(index.row(), true);
        return true;
    }
    if (role == RemoveMapRole) {
        removeEntry(index.row());
        return true;
    }
    return false;
}

Qt::ItemFlags BasemapService::flags(const QModelIndex& index) const
{
    return QAbstractListModel::flags(index) | (index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags);
}

QHash<int, QByteArray> BasemapService::roleNames() const
{
    return {{NameRole, "name"},           {AddressRole, "address"},
            {PreviewRole, "preview"},     {SelectedRole, "selected"},
            {RemoveMapRole, "removeMap"}, {DefaultBasemapRole, "defaultBasemap"}};
}

void BasemapService::appendEntry(const BasemapEntry& entry)
{
    beginInsertRows(QModelIndex(), int(rows_.size()), int(rows_.size()));
    // During a rebuild the addresses come from the defaults and the settings themselves, so saving
    // them would add them again.
    if (!initializing_ && settingsService_) settingsService_->addCustomBasemap(entry.rawUrl);
    rows_.append(entry);
    endInsertRows();
}

// ---- Rebuilds ------------------------------------------------------------------

void BasemapService::onHostingKeyChanged()
{
    // Set before the check so that a key change during a rebuild is remembered; initBasemaps
    // clears it when a new rebuild begins.
    reloadPending_ = true;
    if (!initializing_) initBasemaps();
}

void BasemapService::initBasemaps()
{
    reloadPending_ = false;
    // Raised before any address is handed over, since appendEntry and showLoadError both depend on
    // it.
    setInitializing(true);
    clearMaps(false);
    QStringList urls = defaultUrls_;
    if (settingsService_) urls += settingsService_->basemapLinks();
    // Counts the empty default address as well: four defaults and two links make 6. Both counters
    // are set before the loop hands over the first address.
    totalCount_ = int(urls.size());
    loadedCount_ = 0;
    for (const QString& url : urls) addBasemapJSON(url);
}

void BasemapService::setInitializing(bool initializing)
{
    if (initializing_ == initializing) return;
    initializing_ = initializing;
    emit initializingChanged(initializing_);
}

// ---- Messages --------------------------------------------------------------------

void BasemapService::showLoadError(const QString& code)
{
    // Only an address the user has just added gets a message. A code such as "404" is appended as
    // " (#404)".
    if (initializing_ || isDefault(currentRawUrl_)) return;
    QString message = tr("Basemap service could not be loaded from provided TileJSON URL");
    if (!code.isEmpty()) message += QStringLiteral(" (#%1)").arg(code);
    showWarning(message, tr("Basemap service error"));
}

void BasemapService::showInvalidTileJSON()
{
    showWarning(tr("TileJSON on provided URL is invalid"), tr("Invalid TileJSON"));
}

void BasemapService::showWarning(const QString& message, const QString& title)
{
    if (errorService_) errorService_->requestShowMessage(ErrorService::MessageWarning, message, title, QString());
}

void BasemapService::sendNewBasemapScreens(const BasemapEntry& entry)
{
    if (!analyticsService_) return;
    // Only the host is taken from the address, which keeps a key in its query out of the event.
    // Host and name are each cut to 20 characters.
    const QString host = QUrl(entry.address, QUrl::TolerantMode).host(QUrl::FullyDecoded);
    analyticsService_->sendScreen(QStringLiteral("basemap-new-host-%1").arg(host.left(20)), QString());
    analyticsService_->sendScreen(QStringLiteral("basemap-new-name-%1").arg(entry.name.left(20)), QString());
}
