/*
 * Builds RSS update feeds as XML text and hands them, or redirects, to the scripted server as
 * replies. An item passes from appcast through writeItem to writeEnclosure, all writing to one
 * stream writer, so the order of calls is the order in the document. Both serve overloads and
 * redirect end in the base class's route, which takes the path and a finished reply.
 */
#include "testkit/gui/feed_server.h"

#include <QXmlStreamWriter>

namespace fixtures {

namespace {

// An empty text leaves its element out entirely, so a test drops a field from the feed by clearing
// it.
void writeText(QXmlStreamWriter& xml, const QString& name, const QString& text)
{
    if (!text.isEmpty()) xml.writeTextElement(name, text);
}

void writeEnclosure(QXmlStreamWriter& xml, const AppcastEnclosure& enclosure)
{
    // The writer keeps this tag open until the next element is written, so the attributes must
    // follow directly.
    xml.writeEmptyElement(QStringLiteral("enclosure"));
    xml.writeAttribute(QStringLiteral("url"), enclosure.url);
    // The test is for null, not for empty: a version never set leaves the attribute out, while one
    // set to "" is written as an empty attribute.
    if (!enclosure.sparkleVersion.isNull()) xml.writeAttribute(QStringLiteral("sparkle:version"), enclosure.sparkleVersion);
    if (!enclosure.fervorVersion.isNull()) xml.writeAttribute(QStringLiteral("fervor:version"), enclosure.fervorVersion);
    xml.writeAttribute(QStringLiteral("fervor:platform"), enclosure.platform);
    xml.writeAttribute(QStringLiteral("length"), enclosure.length);
    xml.writeAttribute(QStringLiteral("type"), enclosure.type);
}

void writeItem(QXmlStreamWriter& xml, const AppcastItem& item)
{
    xml.writeStartElement(QStringLiteral("item"));
    writeText(xml, QStringLiteral("title"), item.title);
    writeText(xml, QStringLiteral("link"), item.link);
    writeText(xml, QStringLiteral("sparkle:releaseNotesLink"), item.releaseNotesLink);
    writeText(xml, QStringLiteral("description"), item.description);
    writeText(xml, QStringLiteral("pubDate"), item.pubDate);
    writeText(xml, QStringLiteral("postponeLimit"), item.postponeLimit);
    writeText(xml, QStringLiteral("queueMessage"), item.queueMessage);
    for (const AppcastEnclosure& enclosure : item.enclosures) writeEnclosure(xml, enclosure);
    xml.writeEndElement();
}

}  // namespace

// Platform, length and type keep their defaults, and the fervor version stays null, so the
// enclosure carries the version as sparkle:version alone.
AppcastItem offering(const QString& version, const QString& installerUrl)
{
    AppcastItem item;
    AppcastEnclosure enclosure;
    enclosure.url = installerUrl;
    enclosure.sparkleVersion = version;
    item.enclosures.append(enclosure);
    return item;
}

QByteArray appcast(const QList<AppcastItem>& items)
{
    QByteArray document;
    QXmlStreamWriter xml(&document);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("rss"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    // The prefixed names further down are written as plain text, so the prefixes must be declared
    // here on the root for a namespace-aware reader to accept them.
    xml.writeAttribute(QStringLiteral("xmlns:sparkle"), QStringLiteral("http://velmora.example/xml-namespaces/sparkle"));
    xml.writeAttribute(QStringLiteral("xmlns:fervor"), QStringLiteral("http://velmora.example/xml-namespaces/fervor"));
    xml.writeStartElement(QStringLiteral("channel"));
    xml.writeTextElement(QStringLiteral("title"), QStringLiteral("Velmora Engine updates"));
    for (const AppcastItem& item : items) writeItem(xml, item);
    // Closes the channel, then the rss element.
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return document;
}

FeedServer::FeedServer(Transport transport, QObject* parent) : ScriptedHttpServer(transport, parent) {}

QString FeedServer::feedPath(const QString& channel)
{
    return channel.isEmpty() ? QStringLiteral("/engine/release/appcast.xml")
                             : QStringLiteral("/engine/%1/release/appcast.xml").arg(channel);
}

void FeedServer::serve(const QString& path, const QList<AppcastItem>& items) { serve(path, appcast(items)); }

void FeedServer::serve(const QString& path, const QByteArray& document)
{
    ScriptedReply reply;
    reply.body = document;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/xml")));
    route(path, reply);
}

// The target goes into the Location header as given, so a caller may pass a path or a full
// address.
void FeedServer::redirect(const QString& path, const QString& target, int status)
{
    ScriptedReply reply;
    reply.status = status;
    reply.headers.append(qMakePair(QByteArray("Location"), target.toUtf8()));
    route(path, reply);
}

}  // namespace fixtures
