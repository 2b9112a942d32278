/*
 * Resolves a link name within one of four link families and tags the result for campaign tracking.
 * The families are built once from the site origins in the settings, so a later change of settings
 * doesn't reach them. The public builders differ only in the family they pass to build, which
 * picks the target, fills in missing medium and content, and leaves the tagging to
 * AnalyticsService.
 */
#include "support/link_service.h"

#include <QUrl>

#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "support/analytics_service.h"

namespace {

QString originText(const QUrl& origin)
{
    // All trailing slashes go, so "host//" and "host" give the same text; an empty origin stays
    // empty.
    QString text = origin.toString();
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    return text;
}

links::SiteOrigins siteOrigins(const SettingsService* settings)
{
    if (!settings) return {};
    // The order is positional and all six values are texts, so a swapped pair would compile and
    // send links to the wrong site.
    return {originText(settings->cloudSite()), originText(settings->dataSite()),
            originText(settings->docsSite()),  originText(settings->helpCentre()),
            originText(settings->webSite()),   originText(settings->bboxTool())};
}

}  // namespace

LinkService::LinkService(QObject* parent) : CampaignLinks(parent)
{
    const ServiceManager* registry = ServiceManager::instance();
    analyticsService_ = registry->get<AnalyticsService>();
    families_ = links::makeLinkFamilies(siteOrigins(registry->find<SettingsService>()));
}

QString LinkService::vlCloud(const QString& link, const QString& medium, const QString& content) const
{
    return build(families_.cloud, link, medium, content);
}

QString LinkService::vlDoc(const QString& link, const QString& medium, const QString& content) const
{
    return build(families_.docs, link, medium, content);
}

QString LinkService::vlWeb(const QString& link, const QString& medium, const QString& content) const
{
    return build(families_.web, link, medium, content);
}

QString LinkService::vlData(const QString& link, const QString& medium, const QString& content) const
{
    return build(families_.data, link, medium, content);
}

QString LinkService::build(const links::LinkFamily& family, const QString& link, const QString& medium,
                           const QString& content) const
{
    const QString target = family.targetOf(link);
    // A site without a usable origin leaves a target without host.
    if (QUrl(target).host().isEmpty()) return {};
    // Content is settled in three steps: the caller's text, then the default of a named link, then
    // the link text itself. A name whose default is empty thus still ends up with the link text.
    const auto named = family.named.constFind(link);
    QString chosenContent = content;
    if (chosenContent.isEmpty() && named != family.named.constEnd()) chosenContent = named->content;
    if (chosenContent.isEmpty()) chosenContent = link;
    const QString chosenMedium = medium.isEmpty() ? family.medium : medium;
    // Without the analytics service the link still works: it is returned encoded but untagged, and
    // the chosen medium and content go unused.
    if (!analyticsService_) return QUrl(target).toString(QUrl::FullyEncoded);
    return analyticsService_->tagLink(target, chosenMedium, chosenContent);
}
