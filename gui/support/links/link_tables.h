#pragma once
// The named links of the product's web sites: for each site family its
// root, its table of named targets with their default campaign contents
// and its default campaign medium.

#include <QHash>
#include <QString>

namespace links {

struct LinkTarget {
    QString target;
    QString content;  // default campaign content; empty: none
};

struct LinkFamily {
    QString root;  // scheme, host and any root path; empty when unset
    QString medium;
    QHash<QString, LinkTarget> named;

    // The target of a named link, else the root followed by the link text.
    QString targetOf(const QString& link) const;
};

// The site origins the families are built on (scheme and host, any port,
// no trailing "/"); an empty origin leaves its family without a root.
struct SiteOrigins {
    QString cloud;
    QString data;
    QString docs;
    QString helpCentre;
    QString web;
    QString bboxTool;
};

struct LinkFamilies {
    LinkFamily cloud;
    LinkFamily docs;
    LinkFamily web;
    LinkFamily data;
};

LinkFamilies makeLinkFamilies(const SiteOrigins& origins);

}  // namespace links
