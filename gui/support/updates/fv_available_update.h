/*
 * Holds one proposed build as plain values, which FvUpdater fills in after the feed item has
 * passed its checks. The setters check nothing and emit nothing; FvUpdater announces the values
 * with its own signals once the object is filled. Texts are kept as the caller gives them, and
 * only the two addresses are turned into QUrl.
 */
#pragma once
// One build offered by the update feed: the fields of the feed's first item
// that the update dialog and the updater need.

#include <QObject>
#include <QString>
#include <QUrl>

class FvAvailableUpdate : public QObject {
    Q_OBJECT

public:
    // FvUpdater passes itself as parent and deletes the object when the next proposal replaces it,
    // so a pointer to it must not be kept across checks.
    explicit FvAvailableUpdate(QObject* parent = nullptr) : QObject(parent) {}

    QString title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    QUrl releaseNotesLink() const { return releaseNotesLink_; }
    void setReleaseNotesLink(const QString& link) { releaseNotesLink_ = QUrl(link, QUrl::TolerantMode); }
    QString releaseNotes() const { return releaseNotes_; }
    void setReleaseNotes(const QString& notes) { releaseNotes_ = notes; }
    QString pubDate() const { return pubDate_; }
    // The date stays a text and is not parsed.
    void setPubDate(const QString& pubDate) { pubDate_ = pubDate; }
    QString postponeLimit() const { return postponeLimit_; }
    void setPostponeLimit(const QString& limit) { postponeLimit_ = limit; }
    QUrl enclosureUrl() const { return enclosureUrl_; }
    void setEnclosureUrl(const QString& url) { enclosureUrl_ = QUrl(url, QUrl::TolerantMode); }
    QString enclosureVersion() const { return enclosureVersion_; }
    void setEnclosureVersion(const QString& version) { enclosureVersion_ = version; }
    QString enclosurePlatform() const { return enclosurePlatform_; }
    void setEnclosurePlatform(const QString& platform) { enclosurePlatform_ = platform; }
    int enclosureLength() const { return enclosureLength_; }
    void setEnclosureLength(int length) { enclosureLength_ = length; }
    QString enclosureType() const { return enclosureType_; }
    void setEnclosureType(const QString& type) { enclosureType_ = type; }

private:
    QString title_;
    QUrl releaseNotesLink_;
    QString releaseNotes_;
    QString pubDate_;
    QString postponeLimit_;
    QUrl enclosureUrl_;
    QString enclosureVersion_;
    QString enclosurePlatform_;
    int enclosureLength_ = 0;
    QString enclosureType_;
};
