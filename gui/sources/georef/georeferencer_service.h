#pragma once
// The bridge between the program and the web georeferencing page: it hands
// the page the image of one Source and its georeference (enciphered with the
// page key), applies what the page saves to that Source and keeps a copy in
// the autosave database, so the work can be offered again when the same
// image is added later. One run at a time, from vl_init to the page's close.
//
// The page itself never sees this object: the web channel gets a narrow
// GeoreferencerPageBridge with only what the page script binds.

#include <memory>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "app/framework/js_injectable.h"
#include "sources/georef/autosave_database.h"
#include "sources/georef/georeferencer_page_bridge.h"
#include "sources/georef/page_data.h"
#include "sources/inputs/source/source.h"

class Namespace;
class CloudService;
class ErrorService;
class SettingsService;

class GeoreferencerService : public JSInjectable {
    Q_OBJECT

    Q_PROPERTY(bool enableSave READ enableSave WRITE setEnableSave NOTIFY enableSaveChanged)
    Q_PROPERTY(bool closeAfterSave READ closeAfterSave WRITE setCloseAfterSave NOTIFY closeAfterSaveChanged)
    Q_PROPERTY(bool parseAfterSave READ parseAfterSave WRITE setParseAfterSave NOTIFY parseAfterSaveChanged)
    Q_PROPERTY(bool loading READ loading WRITE setLoading NOTIFY loadingChanged)
    Q_PROPERTY(QString toLonLat READ toLonLat WRITE setToLonLat NOTIFY toLonLatChanged)
    Q_PROPERTY(QString fromLonLat READ fromLonLat WRITE setFromLonLat NOTIFY fromLonLatChanged)
    Q_PROPERTY(QString srsWkt READ srsWkt NOTIFY srsWktChanged)

public:
    explicit GeoreferencerService(QObject* parent = nullptr);
    ~GeoreferencerService() override;

    bool enableSave() const { return enableSave_; }
    bool closeAfterSave() const { return closeAfterSave_; }
    bool parseAfterSave() const { return parseAfterSave_; }
    bool loading() const { return loading_; }
    QString toLonLat() const { return toLonLat_; }
    QString fromLonLat() const { return fromLonLat_; }
    QString srsWkt() const;

    Source* source() const { return source_; }
    QString pageData() const { return pageData_; }
    // The id of the autosave row this run writes, -1 when none.
    int autosaveRowId() const { return autosave_.heldRowId(); }
    bool autosaveRunning() const { return autosaveTimer_.isActive(); }

    // One tick of the autosave timer: asks the page for its data.
    void autosaveTick();

    // The object the page reaches through its web channel.
    GeoreferencerPageBridge* pageBridge() const { return bridge_; }

signals:
    void runScript(const QString& script);
    void enableSaveChanged(bool enable);
    void closeAfterSaveChanged(bool close);
    void parseAfterSaveChanged(bool close);
    void loadingChanged(bool loading);
    void toLonLatChanged(const QString& toLonLat);
    void fromLonLatChanged(const QString& fromLonLat);
    void srsWktChanged(const QString& srsWkt);
    void gr_init(const QString& options, const QString& data);
    void gr_save(bool forced, bool close);
    void gr_close();
    void closeGeoreferencer();

public slots:
    void vl_init();
    void vl_save(const QString& data);
    void vl_done();
    void vl_clear();
    void setEnableSave(bool enable);
    void setCloseAfterSave(bool close);
    void setParseAfterSave(bool parse);
    void setLoading(bool loading);
    void setToLonLat(const QString& text);
    void setFromLonLat(const QString& text);
    void convertToLonLat(double x, double y);
    void convertFromLonLat(double lon, double lat);
    // Opens an http or https address in the system's browser; refuses
    // every other scheme with a log line.
    void openExternalLink(const QString& url);
    void initAutosaveDB();
    void saveToDatabase(bool isAutosave);
    int getAutosaveIndex(Source* source);
    bool loadAutosave(int index);
    void setSource(Source* source);
    void saveToSource(bool restore = false);
    // The page's address: the configured origin with the page path (the
    // beta path for beta testers); empty when no usable origin is set.
    QString getServiceLink() const;
    // The address the web view shows now; the account's hosting key goes
    // to the page only while this is the configured page.
    void setPageAddress(const QUrl& address);
    // Whether an address is on the configured page's origin.
    bool isServiceAddress(const QUrl& address) const;

protected:
    QObject* webChannelObject() override;

private:
    void stopAutosave();
    ImageIdentity imageIdentity(const Source& source) const;
    QString hostingKeyForPage() const;
    georefpage::Customer customer() const;
    QString pageKey() const;
    QString previousPageKey() const;
    bool writeFlag(bool& field, bool value);

    Namespace* namespace_ = nullptr;
    CloudService* cloudService_ = nullptr;
    ErrorService* errorService_ = nullptr;
    SettingsService* settingsService_ = nullptr;
    QPointer<Source> source_;
    bool enableSave_ = false;
    bool closeAfterSave_ = false;
    bool parseAfterSave_ = false;
    bool autosaving_ = false;
    bool loading_ = false;
    QString toLonLat_;
    QString fromLonLat_;
    QString pageData_;
    QUrl pageAddress_;
    AutosaveDatabase autosave_;
    QTimer autosaveTimer_;
    // Guarded: the page can reach QObject's own deleteLater through the channel.
    QPointer<GeoreferencerPageBridge> bridge_;
};
