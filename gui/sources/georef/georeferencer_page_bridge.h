#pragma once
// What the georeferencer page reaches through its web channel: the calls its
// script binds (init, enableSave, save, done, getDefinition, openExternal)
// and the signals it forwards to the page (gr_init, gr_save, gr_close and
// the coordinate-system definition), with the loading flag read-only. Nothing else of the service (storing,
// restoring, choosing the source) is visible to the page.

#include <QObject>
#include <QPointer>
#include <QString>

class GeoreferencerService;

class GeoreferencerPageBridge : public QObject {
    Q_OBJECT

    Q_PROPERTY(QString srsWkt READ srsWkt NOTIFY srsWktChanged)
    // Read by the script: the page's preinit waits until the program's
    // check load is over.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    explicit GeoreferencerPageBridge(GeoreferencerService* service);

    QString srsWkt() const;
    bool loading() const;

signals:
    void gr_init(const QString& options, const QString& data);
    void gr_save(bool forced, bool close);
    void gr_close();
    void srsWktChanged(const QString& srsWkt);
    void loadingChanged(bool loading);

public slots:
    void vl_init();
    void setEnableSave(bool enable);
    void vl_save(const QString& data);
    void vl_done();
    void openExternalLink(const QString& url);

private:
    // The service's save request: its flags are set here, not by the page.
    void forwardSave(bool forced, bool close);

    QPointer<GeoreferencerService> service_;
};
