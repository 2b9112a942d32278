#pragma once
// Turns short link names into addresses on the product's web sites (cloud
// account, documentation, product web site, data site), tagged with the
// campaign items that tell which place of the program opened them. The
// site origins come from the settings ("services/cloudSite", "docsSite",
// "helpCentre", "webSite", "dataSite", "bboxTool"); a link whose site has
// no usable origin gives an empty text.

#include <QString>

#include "app/framework/campaign_links.h"
#include "support/links/link_tables.h"

class AnalyticsService;

class LinkService : public CampaignLinks {
    Q_OBJECT

public:
    explicit LinkService(QObject* parent = nullptr);

    // Each builder: a named link's target (else the site root followed by
    // the link text), the medium (else the family's default) and the
    // content (else the name's default, else the link text), tagged.
    Q_INVOKABLE QString vlCloud(const QString& link, const QString& medium = QString(),
                                const QString& content = QString()) const override;
    Q_INVOKABLE virtual QString vlDoc(const QString& link, const QString& medium = QString(),
                              const QString& content = QString()) const;
    Q_INVOKABLE virtual QString vlWeb(const QString& link, const QString& medium = QString(),
                              const QString& content = QString()) const;
    Q_INVOKABLE virtual QString vlData(const QString& link, const QString& medium = QString(),
                               const QString& content = QString()) const;

private:
    QString build(const links::LinkFamily& family, const QString& link, const QString& medium,
                  const QString& content) const;

    AnalyticsService* analyticsService_ = nullptr;
    links::LinkFamilies families_;
};
