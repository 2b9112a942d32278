#pragma once
// Reads the first item of an update feed (an RSS appcast with the
// "sparkle" and "fervor" name spaces). Only the first closed item counts;
// enclosures for other platforms are passed over.

#include <QString>

class QXmlStreamReader;

struct FeedItem {
    QString title;
    QString link;
    QString releaseNotesLink;
    QString description;
    QString pubDate;
    QString postponeLimit;
    QString queueMessage;
    QString enclosureUrl;
    QString enclosureVersion;
    QString enclosurePlatform;
    QString enclosureType;
    int enclosureLength = 0;
};

enum class FeedOutcome {
    ItemClosed,  // the first item ended; `item` holds it
    XmlError,    // the document is not well-formed (a cut-off end aside)
    NoItem,      // the document ended without a closed item
};

FeedOutcome readFirstFeedItem(QXmlStreamReader& reader, FeedItem& item);
