#pragma once
// Building links to the product's sites tagged with the campaign items that
// tell which place of the program opened them. The registry holds the one
// service that builds them; callers look this interface up there.

#include <QObject>
#include <QString>

class CampaignLinks : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The address of a link on the cloud account's site (a named link's
    // target, else the site root followed by the link text), tagged with the
    // medium and content; empty when the site has no usable origin.
    virtual QString vlCloud(const QString& link, const QString& medium = QString(),
                            const QString& content = QString()) const = 0;
};
