/*
 * Pulls the first item of an update feed out of an XML stream, token by token. Each start tag
 * becomes the current element, and the text that follows is appended to the item field this
 * element selects; an enclosure is read from its attributes instead. Reading stops at the first
 * closing item tag, so whatever comes later in the document is not examined.
 */
#include "support/updates/feed_reader.h"

#include <QXmlStreamReader>

#include "support/updates/fv_platform.h"

namespace {

// Both names are kept because the release notes link is matched by its prefixed name, the other
// elements by their local name.
struct CurrentElement {
    QString name;
    QString qualifiedName;
};

void readEnclosure(const QXmlStreamAttributes& attributes, FeedItem& item)
{
    const QString platform = attributes.value(QLatin1String("fervor:platform")).toString().trimmed();
    if (!attributes.hasAttribute(QLatin1String("fervor:platform")) || !FvPlatform::matchesCurrentPlatform(platform))
        return;
    item.enclosurePlatform = platform;
    item.enclosureUrl = attributes.value(QLatin1String("url")).toString().trimmed();
    const QString sparkleVersion = attributes.value(QLatin1String("sparkle:version")).toString().trimmed();
    // An enclosure with sparkle:version 1.2 and fervor:version 1.3 yields 1.3, as the later
    // assignment wins; with neither, the version stays as it was.
    if (!sparkleVersion.isEmpty()) item.enclosureVersion = sparkleVersion;
    const QString fervorVersion = attributes.value(QLatin1String("fervor:version")).toString().trimmed();
    if (!fervorVersion.isEmpty()) item.enclosureVersion = fervorVersion;
    bool number = false;
    const int length = attributes.value(QLatin1String("length")).toInt(&number);
    // A length that is missing or does not fit an int becomes 0.
    item.enclosureLength = number ? length : 0;
    item.enclosureType = attributes.value(QLatin1String("type")).toString().trimmed();
}

void readStart(const QXmlStreamReader& reader, CurrentElement& current, FeedItem& item)
{
    current = {reader.name().toString(), reader.qualifiedName().toString()};
    // Starting afresh here drops the title, link and description that the channel itself may have
    // left in the fields.
    if (current.name == QLatin1String("item"))
        item = FeedItem();
    else if (current.name == QLatin1String("enclosure"))
        readEnclosure(reader.attributes(), item);
}

// The field the current element's text goes to; null for any other element.
QString* fieldOf(const CurrentElement& current, FeedItem& item)
{
    if (current.name == QLatin1String("title")) return &item.title;
    if (current.name == QLatin1String("link")) return &item.link;
    if (current.qualifiedName == QLatin1String("sparkle:releaseNotesLink")) return &item.releaseNotesLink;
    if (current.name == QLatin1String("pubDate")) return &item.pubDate;
    if (current.name == QLatin1String("postponeLimit")) return &item.postponeLimit;
    if (current.name == QLatin1String("queueMessage")) return &item.queueMessage;
    if (current.name == QLatin1String("description")) return &item.description;
    return nullptr;
}

}  // namespace

FeedOutcome readFirstFeedItem(QXmlStreamReader& reader, FeedItem& item)
{
    CurrentElement current;
    item = FeedItem();
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            readStart(reader, current, item);
        } else if (reader.isCharacters() && !reader.isWhitespace()) {
            if (QString* field = fieldOf(current, item)) field->append(reader.text().toString().trimmed());
        } else if (reader.isEndElement() && reader.name() == QLatin1String("item")) {
            return FeedOutcome::ItemClosed;
        }
        if (reader.hasError()) {
            // A cut-off document is not an XML error here but ends as NoItem; an item closed
            // before the cut has already been returned.
            if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError) break;
            return FeedOutcome::XmlError;
        }
    }
    return FeedOutcome::NoItem;
}
