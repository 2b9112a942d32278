#pragma once
// The basemaps a map page can draw behind a tile set: a list model of the
// default basemaps of the map API ("services/mapApi") and the user's own
// TileJSON addresses ("basemaps/links"). Each TileJSON document is
// downloaded, one at a time, to check it and to learn its name and a preview
// tile. One row is selected; the selection ("basemaps/selected") and the
// user's addresses are kept in the settings, and the map page learns the
// selected address through applyBasemap.
//
// Nothing loads at construction: the list is built when the cloud account
// reports its hosting key, and rebuilt at every later change of it.
// GUI thread only.

#include <QAbstractListModel>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;
class SettingsService;
class UsageEvents;
class ErrorService;
class CloudService;

struct BasemapEntry {
    QString name;
    QString address;  // the TileJSON address as downloaded (key filled in)
    QString preview;  // one preview tile
    QString rawUrl;   // as given or as the default list holds it
    bool defaultBasemap = false;
};

class BasemapService : public QAbstractListModel {
    Q_OBJECT

    Q_PROPERTY(QString selectedUrl READ selectedUrl)
    Q_PROPERTY(bool initializing READ initializing NOTIFY initializingChanged)
    Q_PROPERTY(bool downloadInProgress READ downloadInProgress NOTIFY downloadInProgressChanged)

public:
    enum Roles {
        NameRole = Qt::DisplayRole,
        AddressRole = Qt::UserRole,
        PreviewRole,
        SelectedRole,
        RemoveMapRole,
        DefaultBasemapRole,
    };

    // How long one TileJSON download may take before it counts as failed.
    static constexpr int defaultTransferTimeout = 20000;
    // The wait before a rebuild asked for during a rebuild.
    static constexpr int defaultRebuildDelay = 5000;

    explicit BasemapService(QObject* parent = nullptr);

    QString selectedUrl() const;
    bool initializing() const { return initializing_; }
    bool downloadInProgress() const { return downloadInProgress_; }
    // Shorter waits for tests (milliseconds).
    void setTimings(int transferTimeout, int rebuildDelay);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void applyBasemap(QString url);
    void closeDialog();
    void downloadInProgressChanged(bool downloadInProgress);
    void downloadComplete(bool wasError);
    void initializingChanged(bool initializing);

public slots:
    void addBasemapJSON(const QString& rawUrl);
    void setSelected(int selected, bool saveToSetting = true);

private slots:
    void downloadFinished(QNetworkReply* reply);
    void clearMaps(bool saveToSetting = true);
    void initBasemaps();

private:
    void onHostingKeyChanged();
    void downloadNext();
    void startDownload(const QUrl& address);
    void setDownloadInProgress(bool inProgress);
    void setInitializing(bool initializing);
    // True when a row was added.
    bool addFromTileJSON(const QVariantMap& tileJson, bool isDefault);
    void appendEntry(const BasemapEntry& entry);
    void removeEntry(int row);
    void selectInitial(bool wasError);
    void sendNewBasemapScreens(const BasemapEntry& entry);
    void showLoadError(const QString& code);
    void showInvalidTileJSON();
    void showWarning(const QString& message, const QString& title);
    bool isDefault(const QString& rawUrl) const { return defaultUrls_.contains(rawUrl); }

    SettingsService* settingsService_ = nullptr;
    UsageEvents* analyticsService_ = nullptr;
    ErrorService* errorService_ = nullptr;
    CloudService* cloudService_ = nullptr;
    QNetworkAccessManager* network_ = nullptr;
    QStringList defaultUrls_;  // on the map API's origin, read once

    QList<BasemapEntry> rows_;
    int selected_ = -1;
    QString selectedRawUrl_;
    bool downloadInProgress_ = false;
    bool reloadPending_ = false;
    bool initializing_ = false;
    bool wasError_ = true;
    int totalCount_ = 0;
    int loadedCount_ = 0;
    QList<QPair<QString, QString>> queue_;  // (rawUrl, address)
    QString currentRawUrl_;
    QString currentAddress_;
    int transferTimeout_ = defaultTransferTimeout;
    int rebuildDelay_ = defaultRebuildDelay;
};
