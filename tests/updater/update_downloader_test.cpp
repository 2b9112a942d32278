/*
 * Lets an UpdateDownloader fetch archives from local servers that answer well, badly, endlessly or
 * not at all, and checks the signals it ends with, the bytes it saves and the files it leaves. A
 * download is set up in a fixed order: address, then a destination worked out from that address,
 * then the start, with limits, stall time and signal spies in place before it. The test then waits
 * until an ending signal has come. A success means that the archive and its signature, found under
 * the same path with `.sig` added, are both saved; after a failure the folder has to be empty.
 */
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUrl>

#include "cloud/network/reply_watch.h"
#include "support/archive_server.h"
#include "testkit/gui/flooding_http_server.h"
#include "testkit/gui/scripted_http_server.h"
#include "support/updater_fixtures.h"
#include "update_downloader.h"
#include "update_texts.h"

namespace {

using updatertest::ArchiveServer;
using updatertest::ServedFile;

// Gives the same bytes for the same size each time. Tests serve one call's result and compare the
// saved file with another's.
QByteArray archiveBytes(qsizetype size = 200000)
{
    return updatertest::patterned(size);
}

// Larger than any cloud answer may be: an archive is held to the
// downloader's size rules, not to the cloud's bound.
QByteArray largeArchiveBytes()
{
    return archiveBytes(3 * 1024 * 1024);
}

// The order of the members matters. The spies are built from the downloader, so they come after it
// and are destroyed before it, and the server outlives the downloader that talks to it. As the
// spies exist before a test starts, no signal is missed.
class UpdateDownloaderTest : public ::testing::Test {
protected:
    // Starts the download of a path of the server and waits for its end.
    void download(const QString& path)
    {
        downloader.setUrl(server.address(path));
        // Needs the address set above, since the destination is derived from it.
        downloader.setDownloadDestination(downloader.destinationFor(downloader.url()));
        downloader.startDownload();
        // A failed ASSERT leaves only this helper and not the test that called it, so the tests go
        // on to check the signals themselves.
        ASSERT_TRUE(updatertest::waitUntil([&] { return ended(); }));
    }
    // Each of the three signals is an end. `totals` is left out, because a change of the total
    // comes while a download is still running.
    bool ended() const { return !success.isEmpty() || !errors.isEmpty() || !cancelled.isEmpty(); }
    QStringList filesLeft() const
    {
        // Hidden files count too, so a partial file under a dotted name would be found.
        return QFileInfo(downloader.downloadDestination()).dir().entryList(QDir::Files | QDir::Hidden);
    }

    ArchiveServer server;
    UpdateDownloader downloader;
    QSignalSpy success{&downloader, &UpdateDownloader::downloadSuccess};
    QSignalSpy errors{&downloader, &UpdateDownloader::errorOccured};
    QSignalSpy cancelled{&downloader, &UpdateDownloader::downloadCanceled};
    QSignalSpy totals{&downloader, &UpdateDownloader::totalChanged};
};

// The address carries a query, which has to stay out of the saved file's name:
// `a.tar.gz?channel=beta` is saved as `a.tar.gz`.
TEST_F(UpdateDownloaderTest, SavesTheArchiveAndItsSignatureByteForByteInAPrivateFolder)
{
    server.serve(QStringLiteral("/v/a.tar.gz"), {largeArchiveBytes()});
    server.serve(QStringLiteral("/v/a.tar.gz.sig"), {QByteArray(64, 's')});
    download(QStringLiteral("/v/a.tar.gz?channel=beta"));
    // On a failure this prints the error's text. `value(0)` gives an empty value when there is no
    // such entry, so the message can be built even if no error was signalled.
    ASSERT_EQ(success.size(), 1) << errors.value(0).value(0).toString().toStdString();
    EXPECT_EQ(QFileInfo(downloader.downloadDestination()).fileName(), QStringLiteral("a.tar.gz"));
    EXPECT_EQ(updatertest::readFile(downloader.downloadDestination()), largeArchiveBytes());
    EXPECT_EQ(updatertest::readFile(UpdateDownloader::signaturePath(downloader.downloadDestination())),
              QByteArray(64, 's'));
    // In Qt's permission bits the last two hex digits stand for the group and for others, so the
    // mask 0x0077 picks all their rights to read, write and execute. The owner's bits lie above it
    // and are not checked.
    EXPECT_EQ(QFileInfo(QFileInfo(downloader.downloadDestination()).path()).permissions().toInt() & 0x0077, 0)
        << "the download folder is the user's alone";
    // Progress counts the archive alone: both numbers are 3,145,728, without the 64 bytes of the
    // signature.
    EXPECT_EQ(downloader.done(), largeArchiveBytes().size());
    EXPECT_EQ(downloader.total(), largeArchiveBytes().size());
}

struct CompressedCase {
    const char* name;
    QByteArray encoding;
    // The value follows zlib's convention: 31 writes a gzip header and trailer, 15 the zlib
    // wrapper, and -15 a bare deflate stream.
    int windowBits;  // of the compressed bodies
    bool withLength;
    int members = 1;  // gzip members the archive is sent in
};

// The archive's bytes in that many gzip members, or in one stream as the
// window bits say.
QByteArray compressedInMembers(const QByteArray& bytes, int windowBits, int members)
{
    QByteArray body;
    // Adding one rounds the share up, so that no remainder makes a further member. Ten bytes in
    // three members give shares of 4, 4 and 2, where a share of 3 would need four. The archive of
    // 3,145,728 bytes is cut into two parts of 1,048,577 and one of 1,048,574; with one member the
    // share is larger than the whole and the loop runs once.
    const qsizetype part = bytes.size() / members + 1;
    for (qsizetype at = 0; at < bytes.size(); at += part)
        body += updatertest::compressed(bytes.sliced(at, std::min(part, bytes.size() - at)), windowBits);
    return body;
}

// Covers each coding with one server and one downloader per case. `deflate` appears twice because
// servers send it both with and without the zlib wrapper, and both forms have to be read under the
// same header.
TEST(UpdateDownloader, ACompressedArchiveAndSignatureAreSavedExpanded)
{
    // Larger than the network layer's buffer once expanded; the signature
    // takes more than its 64 bytes compressed.
    const QByteArray archive = largeArchiveBytes();
    // Patterned bytes rather than one repeated letter, which would shrink and lose the point of
    // the size check below.
    const QByteArray signature = archiveBytes(64);
    const CompressedCase cases[] = {
        {"gzip", "gzip", 31, true},
        {"gzip, without a length", "gzip", 31, false},
        {"gzip in three members", "gzip", 31, true, 3},
        {"x-gzip", "x-gzip", 31, true},
        {"deflate with the zlib wrapper", "deflate", 15, true},
        {"deflate without a wrapper", "deflate", -15, true},
    };
    for (const CompressedCase& c : cases) {
        ArchiveServer server;
        const QByteArray header = "Content-Encoding: " + c.encoding + "\r\n";
        const QByteArray body = compressedInMembers(archive, c.windowBits, c.members);
        const QByteArray compressedSignature = updatertest::compressed(signature, c.windowBits);
        ASSERT_FALSE(body.isEmpty() || compressedSignature.isEmpty()) << c.name;
        // Makes sure that the case tests what it should: more than 64 bytes travel for a signature
        // of 64, so a size rule that counted the bytes on the wire would refuse a good signature.
        ASSERT_GT(compressedSignature.size(), signature.size()) << c.name;
        server.serve(QStringLiteral("/a.tar.gz"), {body, c.withLength, false, false, header});
        server.serve(QStringLiteral("/a.tar.gz.sig"), {compressedSignature, c.withLength, false, false, header});
        UpdateDownloader downloader;
        QSignalSpy failed(&downloader, &UpdateDownloader::errorOccured);
        QSignalSpy saved(&downloader, &UpdateDownloader::downloadSuccess);
        downloader.setUrl(server.address(QStringLiteral("/a.tar.gz")));
        downloader.setDownloadDestination(downloader.destinationFor(downloader.url()));
        downloader.startDownload();
        ASSERT_TRUE(updatertest::waitUntil([&] { return !failed.isEmpty() || !saved.isEmpty(); })) << c.name;
        ASSERT_EQ(saved.size(), 1) << c.name << ": " << failed.value(0).value(0).toString().toStdString();
        EXPECT_EQ(updatertest::readFile(downloader.downloadDestination()), archive) << c.name;
        EXPECT_EQ(updatertest::readFile(UpdateDownloader::signaturePath(downloader.downloadDestination())), signature)
            << c.name;
    }
}

// When the server announces no length, the total is signalled as -1. The test also fixes when that
// happens: once, and after the first bytes have come, not at the start.
TEST_F(UpdateDownloaderTest, WithoutALengthTheTotalIsUnknown)
{
    server.serve(QStringLiteral("/a.tar.gz"), {archiveBytes(), false, false, true});
    server.serve(QStringLiteral("/a.tar.gz.sig"), {QByteArray(64, 's')});
    QList<double> doneWhileUnknown;
    // Notes how much had arrived at the moment the total was given as unknown. Reading `done()`
    // after the download would only give the final count.
    QObject::connect(&downloader, &UpdateDownloader::totalChanged, [&](double total) {
        if (total == -1) doneWhileUnknown << downloader.done();
    });
    download(QStringLiteral("/a.tar.gz"));
    ASSERT_EQ(success.size(), 1);
    EXPECT_EQ(totals.value(0).value(0).toDouble(), -1);
    ASSERT_EQ(doneWhileUnknown.size(), 1);
    EXPECT_GT(doneWhileUnknown.first(), 0);
    EXPECT_EQ(updatertest::readFile(downloader.downloadDestination()), archiveBytes());
}

// The server is given no signature and answers 404 for it. An archive without its signature is no
// success, and the archive that did arrive must not be left in the folder either.
TEST_F(UpdateDownloaderTest, AMissingSignatureEndsTheDownloadNamingTheStatus)
{
    server.serve(QStringLiteral("/a.tar.gz"), {archiveBytes()});
    download(QStringLiteral("/a.tar.gz"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.value(0).value(0).toString(),
              updatertexts::signatureUnavailable(server.address(QStringLiteral("/a.tar.gz.sig")), 404, "Not Found"));
    // The text is also checked as plain words, so that a change in the shared text function, which
    // the check above calls itself, is still noticed.
    EXPECT_TRUE(errors.value(0).value(0).toString().contains(QStringLiteral("HTTP error status 404 (Not Found)")));
    EXPECT_TRUE(filesLeft().isEmpty());
}

TEST_F(UpdateDownloaderTest, NotFoundEndsWithTheReplyErrorAndNoFile)
{
    download(QStringLiteral("/missing.tar.gz"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.value(0).value(0).toString().contains(QStringLiteral("Not Found")));
    EXPECT_TRUE(success.isEmpty());
    EXPECT_TRUE(filesLeft().isEmpty());
}

// The server stops partway through the body, so the transfer is still open when it is cancelled.
TEST_F(UpdateDownloaderTest, CancelDuringTheTransferLeavesNoFile)
{
    server.serve(QStringLiteral("/a.tar.gz"), {archiveBytes(), true, true});
    downloader.setUrl(server.address(QStringLiteral("/a.tar.gz")));
    downloader.setDownloadDestination(downloader.destinationFor(downloader.url()));
    downloader.startDownload();
    // Waits for the first bytes, because a cancel before them would not show that a file already
    // begun is removed.
    ASSERT_TRUE(updatertest::waitUntil([&] { return downloader.done() > 0; }));
    downloader.cancelDownload();
    ASSERT_TRUE(updatertest::waitUntil([&] { return ended(); }));
    EXPECT_EQ(cancelled.size(), 1);
    // Ending a running request must be reported as a cancel alone and not as a network error on
    // top.
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(filesLeft().isEmpty());
}

// Plain http is accepted for the local test servers but not for another host.
TEST_F(UpdateDownloaderTest, AnAddressThatIsNotSecureIsNeverRequested)
{
    downloader.setUrl(QStringLiteral("http://dl.example/a.tar.gz"));
    downloader.startDownload();
    // There is no wait before this check: the refusal has to be signalled within startDownload
    // itself. No destination was set either, as none is needed to refuse an address.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.value(0).value(0).toString(),
              QStringLiteral("The update address http://dl.example/a.tar.gz is not a secure (https) address."));
}

TEST_F(UpdateDownloaderTest, ADestinationThatCannotBeWrittenGivesTheSaveMessage)
{
    server.serve(QStringLiteral("/a.tar.gz"), {archiveBytes()});
    // The folders `no/such` do not exist below the private folder, so the file cannot be opened.
    // The message has to name the full path that was asked for.
    const QString destination = downloader.destinationFor(QStringLiteral("x")) + QStringLiteral("/no/such/a.tar.gz");
    downloader.setUrl(server.address(QStringLiteral("/a.tar.gz")));
    downloader.setDownloadDestination(destination);
    downloader.startDownload();
    ASSERT_TRUE(updatertest::waitUntil([&] { return ended(); }));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.value(0).value(0).toString(), QStringLiteral("Failed to save file: ") + destination);
}

// The server would answer with a complete archive, so only its self-signed certificate stands in
// the way. The wording of the error is left open here.
TEST_F(UpdateDownloaderTest, AServerWhoseCertificateIsNotTrustedIsRefused)
{
    fixtures::ScriptedHttpServer tls(fixtures::ScriptedHttpServer::Transport::SelfSignedTls);
    tls.route(QStringLiteral("/a.tar.gz"), fixtures::ScriptedReply::text(200, archiveBytes()));
    downloader.setUrl(tls.origin(QStringLiteral("/a.tar.gz")));
    downloader.setDownloadDestination(downloader.destinationFor(downloader.url()));
    downloader.startDownload();
    ASSERT_TRUE(updatertest::waitUntil([&] { return ended(); }));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(filesLeft().isEmpty());
}

// One refused download: what the server sends, the limit in force and which of the two files the
// message has to blame.
struct OversizeCase {
    const char* name;
    ServedFile archive;
    // Left empty when the archive itself is to be refused; the server then has no signature at
    // all.
    std::optional<ServedFile> signature;
    qint64 archiveLimit;
    QString refused;  // the path named in the message
};

TEST_F(UpdateDownloaderTest, ADownloadLargerThanAnnouncedOrAllowedFailsWithNoFileLeft)
{
    // A deflated body of a few hundred bytes that grows to 300,000: the
    // bytes counted are the bytes held, after decompression.
    const QByteArray deflated = qCompress(QByteArray(300000, 'a')).mid(4);
    const qint64 noLimit = UpdateDownloader::maximumArchiveSize;
    // A length can be refused as soon as it is announced, while without one the bytes have to be
    // counted as they come, so both ways are covered. The archives of 200,000 bytes meet a limit
    // of 100,000. The deflated one announces far less than that and passes it only while growing.
    // For signatures the limit is 64 bytes, so 65 is the smallest size refused.
    const OversizeCase cases[] = {
        {"archive past the limit, no length", {archiveBytes(), false}, {}, 100000, QStringLiteral("/a.tar.gz")},
        {"archive announcing more than the limit", {archiveBytes()}, {}, 100000, QStringLiteral("/a.tar.gz")},
        {"deflated archive growing past the limit", {deflated, true, false, false, "Content-Encoding: deflate\r\n"},
         {}, 100000, QStringLiteral("/a.tar.gz")},
        {"signature of 65 bytes", {archiveBytes()}, ServedFile{QByteArray(65, 's')}, noLimit,
         QStringLiteral("/a.tar.gz.sig")},
        {"signature of 200 bytes, no length", {archiveBytes()}, ServedFile{QByteArray(200, 's'), false}, noLimit,
         QStringLiteral("/a.tar.gz.sig")},
    };
    for (const OversizeCase& c : cases) {
        ArchiveServer lying;
        lying.serve(QStringLiteral("/a.tar.gz"), c.archive);
        if (c.signature) lying.serve(QStringLiteral("/a.tar.gz.sig"), *c.signature);
        UpdateDownloader bounded;
        bounded.setArchiveSizeLimit(c.archiveLimit);
        QSignalSpy failed(&bounded, &UpdateDownloader::errorOccured);
        QSignalSpy saved(&bounded, &UpdateDownloader::downloadSuccess);
        bounded.setUrl(lying.address(QStringLiteral("/a.tar.gz?channel=beta")));
        bounded.setDownloadDestination(bounded.destinationFor(bounded.url()));
        bounded.startDownload();
        ASSERT_TRUE(updatertest::waitUntil([&] { return !failed.isEmpty() || !saved.isEmpty(); })) << c.name;
        ASSERT_EQ(failed.size(), 1) << c.name;
        // The expected address has no query although the download's had one, so the message must
        // have dropped it.
        EXPECT_EQ(failed.value(0).value(0).toString(), updatertexts::downloadTooLarge(lying.address(c.refused))) << c.name;
        EXPECT_TRUE(QFileInfo(bounded.downloadDestination()).dir().entryList(QDir::Files | QDir::Hidden).isEmpty())
            << c.name;
    }
}

// The servers a case may script; the address downloaded carries a user and
// a query that no message may show.
struct Servers {
    fixtures::ScriptedHttpServer scripted;
    ArchiveServer archive;
    fixtures::FloodingHttpServer plain;  // answers a TLS greeting in plain HTTP
};

// `arrange` scripts the servers and returns the address; `message` turns that address into the
// text expected. A case without a message is one that has to succeed.
struct ServerCase {
    const char* name;
    std::function<QString(Servers&)> arrange;   // the download's address, without user and query
    std::function<QString(const QString&)> message;  // of that address; empty: saved
};

TEST(UpdateDownloader, EachWayAServerFailsEndsTheDownloadWithAMessageSayingWhatHappened)
{
    using fixtures::ScriptedReply;
    // Builds the `arrange` step for the many cases that need one reply. The inner function copies
    // path and reply, as it is called long after this one has returned. The address is that of the
    // archive whichever path is scripted.
    const auto scripted = [](const QString& path, const ScriptedReply& reply) {
        return [=](Servers& servers) {
            servers.scripted.route(path, reply);
            return servers.scripted.origin(QStringLiteral("/a.tar.gz"));
        };
    };
    const auto status = [](int number, const QByteArray& reason) {
        return [=](const QString& address) { return updatertexts::errorStatus(address, number, reason); };
    };
    // Takes the target as it should be shown, which may differ from the one the server sent: the
    // user and the query of the redirect to dl.example are left out.
    const auto refused = [](const QString& target) {
        return [=](const QString& address) { return updatertexts::refusedRedirect(address, target); };
    };
    // With 5,013 bytes the page is far over the 64 allowed for a signature. The message still has
    // to give the 404 and not complain about the size.
    const QByteArray page = "<html>" + QByteArray(5000, 'x') + "</html>";
    const ServerCase cases[] = {
        {"silent before any header", scripted(QStringLiteral("/a.tar.gz"), ScriptedReply::silence()),
         [](const QString& address) {
             return QStringLiteral("Nothing moved for 1 s: the connection to %1 was given up").arg(address);
         }},
        {"silent halfway through the body",
         [](Servers& servers) {
             // Some of the body arrives before the silence, so the stall time has to apply during
             // a transfer as well as before its first header.
             servers.archive.serve(QStringLiteral("/a.tar.gz"), {archiveBytes(), true, true});
             return servers.archive.address(QStringLiteral("/a.tar.gz"));
         },
         [](const QString& address) {
             return QStringLiteral("Nothing moved for 1 s: the connection to %1 was given up").arg(address);
         }},
        {"silent signature",
         [](Servers& servers) {
             servers.scripted.route(QStringLiteral("/a.tar.gz"), ScriptedReply::text(200, archiveBytes()));
             servers.scripted.route(QStringLiteral("/a.tar.gz.sig"), ScriptedReply::silence());
             return servers.scripted.origin(QStringLiteral("/a.tar.gz"));
         },
         [](const QString& address) {
             return QStringLiteral("Nothing moved for 1 s: the connection to %1.sig was given up").arg(address);
         }},
        {"archive not found, with a page of a megabyte",
         scripted(QStringLiteral("/a.tar.gz"), ScriptedReply::html(404, QByteArray(1 << 20, 'x'))),
         status(404, "Not Found")},
        {"archive failing on the server", scripted(QStringLiteral("/a.tar.gz"), ScriptedReply::text(500, "oops")),
         status(500, "Internal Server Error")},
        {"signature not found, with a page larger than a signature",
         [&](Servers& servers) {
             servers.scripted.route(QStringLiteral("/a.tar.gz"), ScriptedReply::text(200, archiveBytes()));
             servers.scripted.route(QStringLiteral("/a.tar.gz.sig"), ScriptedReply::html(404, page));
             return servers.scripted.origin(QStringLiteral("/a.tar.gz"));
         },
         [](const QString& address) {
             return updatertexts::signatureUnavailable(address + QStringLiteral(".sig"), 404, "Not Found");
         }},
        {"redirect within the server, followed",
         [](Servers& servers) {
             // Only the archive is redirected. The signature is scripted beside the first address
             // and not under `/b`, so the download succeeds only if its address comes from the one
             // asked for and not from the one redirected to.
             servers.scripted.route(QStringLiteral("/a.tar.gz"), ScriptedReply::redirect("/b/a.tar.gz"));
             servers.scripted.route(QStringLiteral("/b/a.tar.gz"), ScriptedReply::text(200, archiveBytes()));
             servers.scripted.route(QStringLiteral("/a.tar.gz.sig"), ScriptedReply::text(200, QByteArray(64, 's')));
             return servers.scripted.origin(QStringLiteral("/a.tar.gz"));
         },
         {}},
        {"redirect to plain http elsewhere",
         scripted(QStringLiteral("/a.tar.gz"), ScriptedReply::redirect("http://user:pw@dl.example/a.tar.gz?t=1")),
         refused(QStringLiteral("http://dl.example/a.tar.gz"))},
        {"redirect to a file", scripted(QStringLiteral("/a.tar.gz"), ScriptedReply::redirect("file:///etc/passwd")),
         refused(QStringLiteral("file:///etc/passwd"))},
        {"redirect to itself", scripted(QStringLiteral("/a.tar.gz"), ScriptedReply::redirect("/a.tar.gz")),
         updatertexts::tooManyRedirects},
        {"broken compressed transfer",
         scripted(QStringLiteral("/a.tar.gz"),
                  {200, QByteArray(2000, 'x'), {{"Content-Encoding", "gzip"}}}),
         updatertexts::brokenDownload},
        {"compressed transfer cut short",
         scripted(QStringLiteral("/a.tar.gz"),
                  {200, updatertest::compressed(archiveBytes(), 31).chopped(100), {{"Content-Encoding", "gzip"}}}),
         updatertexts::brokenDownload},
        {"compressed in a way not asked for",
         scripted(QStringLiteral("/a.tar.gz"), {200, QByteArray(2000, 'x'), {{"Content-Encoding", "compress"}}}),
         updatertexts::brokenDownload},
        {"https address answered by a plain server",
         [](Servers& servers) {
             // Only the scheme is changed; host and port stay. The downloader therefore opens a
             // TLS connection to a server that answers it in plain HTTP.
             return servers.plain.origin(QStringLiteral("/a.tar.gz")).replace(QStringLiteral("http:"),
                                                                              QStringLiteral("https:"));
         },
         [](const QString& address) {
             return address + QStringLiteral(" did not answer with a secure connection (the server may speak plain "
                                             "HTTP only)");
         }},
        {"connection closed without an answer",
         scripted(QStringLiteral("/a.tar.gz"), {200, {}, {}, 0, false, true}),
         [](const QString& address) { return updatertexts::downloadFailed(address, QStringLiteral("Connection closed")); }},
    };
    for (const ServerCase& c : cases) {
        Servers servers;
        const QString clean = c.arrange(servers);
        // The downloader gets the address with a user and a query, while the expected messages are
        // built from `clean`. As the texts are compared whole, either of them showing up in a
        // message fails the case.
        QUrl address(clean);
        address.setUserInfo(QStringLiteral("user:SECRET"));
        address.setQuery(QStringLiteral("token=SECRET"));
        UpdateDownloader downloader;
        // One second, which keeps the silent cases short and is the `1 s` their messages give.
        downloader.setStallTime(1000);
        QSignalSpy failed(&downloader, &UpdateDownloader::errorOccured);
        QSignalSpy saved(&downloader, &UpdateDownloader::downloadSuccess);
        downloader.setUrl(address.toString());
        downloader.setDownloadDestination(downloader.destinationFor(downloader.url()));
        downloader.startDownload();
        ASSERT_TRUE(updatertest::waitUntil([&] { return !failed.isEmpty() || !saved.isEmpty(); })) << c.name;
        // An empty std::function counts as false, which marks the case that is saved.
        if (!c.message) {
            EXPECT_EQ(saved.size(), 1) << c.name << ": " << failed.value(0).value(0).toString().toStdString();
            EXPECT_EQ(updatertest::readFile(downloader.downloadDestination()), archiveBytes()) << c.name;
            EXPECT_EQ(updatertest::readFile(UpdateDownloader::signaturePath(downloader.downloadDestination())),
                      QByteArray(64, 's'))
                << c.name;
            continue;
        }
        ASSERT_EQ(failed.size(), 1) << c.name;
        EXPECT_EQ(failed.value(0).value(0).toString(), c.message(clean)) << c.name;
        // Holds for failures of the signature too: an archive already received goes with it.
        EXPECT_TRUE(QFileInfo(downloader.downloadDestination()).dir().entryList(QDir::Files | QDir::Hidden).isEmpty())
            << c.name;
    }
}

// The folder belongs to the downloader object and not to a download: it is removed when the object
// is destroyed, though nothing was ever started.
TEST(UpdateDownloader, ThePrivateFolderGoesWithTheDownloader)
{
    QString folder;
    {
        UpdateDownloader downloader;
        folder = QFileInfo(downloader.destinationFor(QStringLiteral("https://x/a.tar.gz"))).path();
        // Puts a file there, so that the folder is not empty when it has to go.
        updatertest::writeFile(folder + QStringLiteral("/a.tar.gz"), "bytes");
        ASSERT_TRUE(QFileInfo::exists(folder));
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
}

}  // namespace

namespace {

// Downloads the server's "/a.tar.gz".
void startFrom(UpdateDownloader& downloader, const fixtures::FloodingHttpServer& server)
{
    // The same order of calls as in the fixture. Limits, stall time and spies are up to the caller
    // and have to be set before this.
    downloader.setUrl(server.origin(QStringLiteral("/a.tar.gz")));
    downloader.setDownloadDestination(downloader.destinationFor(downloader.url()));
    downloader.startDownload();
}

struct FloodedArchive {
    const char* name;
    fixtures::FloodReply reply;
    qint64 bound;  // the bytes on the wire that reach the limit
};

// The server never stops sending by itself, so only the downloader can end these cases. Besides
// the message, the test looks at how much the server got rid of, which shows that the reading
// stopped at the bound and did not merely end in an error later.
TEST(UpdateDownloader, AnArchiveThatNeverEndsIsRefusedAtItsBoundHoweverFastItComes)
{
    constexpr qint64 limit = 16 << 20;
    // A complete gzip stream of no content. However often it is repeated, the expanded size stays
    // 0 and never reaches the limit of 16,777,216 bytes, so a count of expanded bytes alone would
    // let it run on.
    const std::string emptyMember = updatertest::compressed({}, 31).toStdString();
    const FloodedArchive cases[] = {
        {"plain", fixtures::FloodReply::endless("archive"), limit},
        {"compressed", fixtures::FloodReply::endlessGzip("archive"), limit},
        // Nothing ever expands: the compressed bytes reach their own bound.
        {"gzip members without content", fixtures::FloodReply::endlessRepeat(emptyMember, "Content-Encoding: gzip\r\n"),
         AnswerInflater::compressedBound(limit)}};
    for (const FloodedArchive& c : cases) {
        fixtures::FloodingHttpServer server;
        server.route("/a.tar.gz", c.reply);
        UpdateDownloader downloader;
        downloader.setArchiveSizeLimit(limit);
        QSignalSpy failed(&downloader, &UpdateDownloader::errorOccured);
        startFrom(downloader, server);
        ASSERT_TRUE(updatertest::waitUntil([&] { return !failed.isEmpty(); })) << c.name;
        EXPECT_EQ(failed.value(0).value(0).toString(),
                  updatertexts::downloadTooLarge(server.origin(QStringLiteral("/a.tar.gz"))))
            << c.name;
        // The bound, the network layer's buffer and what the system's socket
        // buffers take in while nobody reads (a loaded machine lets them
        // fill), with a piece of the flood: not what a flood sends while
        // nobody stops it.
        EXPECT_LT(server.bytesSent(), c.bound + ReplyWatch::readBufferBytes +
                                          fixtures::FloodingHttpServer::socketBufferBytes() + (1 << 20))
            << c.name;
    }
}

// The server sends a head and then nothing. The time is taken from the server's last byte, so it
// shows whether the wait was counted from there.
TEST(UpdateDownloader, SilenceIsCutOneStallTimeAfterTheLastByte)
{
    constexpr int stall = 2000;
    fixtures::FloodingHttpServer server;
    server.route("/a.tar.gz", fixtures::FloodReply::headThenSilence());
    UpdateDownloader downloader;
    downloader.setStallTime(stall);
    QSignalSpy failed(&downloader, &UpdateDownloader::errorOccured);
    startFrom(downloader, server);
    ASSERT_TRUE(updatertest::waitUntil([&] { return !failed.isEmpty(); }));
    // Taken directly after the wait, before anything else can add to the time measured.
    const auto ended = std::chrono::steady_clock::now();
    // The server has a time only once it has sent something. Without this check the line below
    // could read an empty optional.
    ASSERT_TRUE(server.lastByteTime());
    const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(ended - *server.lastByteTime()).count();
    EXPECT_EQ(failed.value(0).value(0).toString(),
              QStringLiteral("Nothing moved for 2 s: the connection to %1 was given up")
                  .arg(server.origin(QStringLiteral("/a.tar.gz"))));
    // The lower end allows 50 ms of inaccuracy between the time noted by the server and the
    // downloader's timer. Together with the check below, an end from 1,950 ms up to just under
    // 4,000 ms passes.
    EXPECT_GE(quiet, stall - 50);
    // Not a second stall time: the wait did not start again after the bytes
    // (a loaded machine may be late to notice, never by a whole stall time).
    EXPECT_LT(quiet, 2 * stall) << "the wait counts from the last byte";
}

}  // namespace
