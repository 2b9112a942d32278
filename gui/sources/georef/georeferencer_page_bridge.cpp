#include "sources/georef/georeferencer_page_bridge.h"

#include "sources/georef/georeferencer_service.h"

GeoreferencerPageBridge::GeoreferencerPageBridge(GeoreferencerService* service)
    : QObject(service), service_(service)
{
    connect(service, &GeoreferencerService::gr_init, this, &GeoreferencerPageBridge::gr_init);
    connect(service, &GeoreferencerService::gr_save, this, &GeoreferencerPageBridge::forwardSave);
    connect(service, &GeoreferencerService::gr_close, this, &GeoreferencerPageBridge::gr_close);
    connect(service, &GeoreferencerService::srsWktChanged, this,
            &GeoreferencerPageBridge::srsWktChanged);
    connect(service, &GeoreferencerService::loadingChanged, this,
            &GeoreferencerPageBridge::loadingChanged);
}

QString GeoreferencerPageBridge::srsWkt() const { return service_ ? service_->srsWkt() : QString(); }

bool GeoreferencerPageBridge::loading() const { return service_ && service_->loading(); }

void GeoreferencerPageBridge::vl_init()
{
    if (service_) service_->vl_init();
}

void GeoreferencerPageBridge::setEnableSave(bool enable)
{
    if (service_) service_->setEnableSave(enable);
}

void GeoreferencerPageBridge::vl_save(const QString& data)
{
    if (service_) service_->vl_save(data);
}

void GeoreferencerPageBridge::vl_done()
{
    if (service_) service_->vl_done();
}

void GeoreferencerPageBridge::openExternalLink(const QString& url)
{
    if (service_) service_->openExternalLink(url);
}

void GeoreferencerPageBridge::forwardSave(bool forced, bool close)
{
    if (!service_) return;
    service_->setCloseAfterSave(close);
    service_->setParseAfterSave(forced);
    emit gr_save(forced, close);
}
