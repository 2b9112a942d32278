#include <optional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include "support/archive_server.h"
#include "testkit/gui/scripted_http_server.h"
#include "support/updater_fixtures.h"
#include "update_downloader.h"
#include "update_texts.h"

namespace {

using updatertest::ArchiveServer;
using updatertest::ServedFile;

QByteArray archiveBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 200000; ++i) bytes += static_cast<char>((i * 7919) % 251);
    return bytes;
}

class UpdateDownloaderTest : public ::testing::Test {
protected:
    // Starts the download of a path of the server and waits for its end.
    void download(const QString& path)
    {
        downloader.setUrl(server.address(path));
        downloader.setDownloadDestination(downloader.destinationFor(downloader.url()));
        downloader.startDownload();
        ASSERT_TRUE(updatertest::waitUntil([&] { return ended(); }));
    }
    bool ended() const { return !success.isEmpty() || !errors.isEmpty() || !cancelled.isEmpty(); }
    QStringList filesLeft() const
    {
        return QFileInfo(downloader.downloadDestination()).dir().entryList(QDir::Files | QDir::Hidden);
    }

    ArchiveServer server;
    UpdateDownloader downloader;
    QSignalSpy success{&downloader, &UpdateDownloader::downloadSuccess};
    QSignalSpy errors{&downloader, &UpdateDownloader::errorOccured};
    QSignalSpy cancelled{&downloader, &UpdateDownloader::downloadCanceled};
    QSignalSpy totals{&downloader, &UpdateDownloader::totalChanged};
};

TEST_F(UpdateDownloaderTest, SavesTheArchiveAndItsSignatureByteForByteInAPrivateFolder)
{
    server.serve(QStringLiteral("/v/a.tar.gz"), {archiveBytes()});
    server.serve(QStringLiteral("/v/a.tar.gz.sig"), {QByteArray(64, 's')});
    download(QStringLiteral("/v/a.tar.gz?channel=beta"));
    ASSERT_EQ(success.size(), 1) << errors.value(0).value(0).toString().toStdString();
    EXPECT_EQ(QFileInfo(downloader.downloadDestination()).fileName(), QStringLiteral("a.tar.gz"));
    EXPECT_EQ(updatertest::readFile(downloader.downloadDestination()), archiveBytes());
    EXPECT_EQ(updatertest::readFile(UpdateDownloader::signaturePath(downloader.downloadDestination())),
              QByteArray(64, 's'));
    EXPECT_EQ(QFileInfo(QFileInfo(downloader.downloadDestination()).path()).permissions().toInt() & 0x0077, 0)
        << "the download folder is the user's alone";
    EXPECT_EQ(downloader.done(), archiveBytes().size());
    EXPECT_EQ(downloader.total(), archiveBytes().size());
}

TEST_F(UpdateDownloaderTest, WithoutALengthTheTotalIsUnknown)
{
    server.serve(QStringLiteral("/a.tar.gz"), {archiveBytes(), false, false, true});
    QList<double> doneWhileUnknown;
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

TEST_F(UpdateDownloaderTest, AMissingSignatureIsLeftToTheInstallerToRefuse)
{
    server.serve(QStringLiteral("/a.tar.gz"), {archiveBytes()});
    download(QStringLiteral("/a.tar.gz"));
    ASSERT_EQ(success.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(UpdateDownloader::signaturePath(downloader.downloadDestination())));
}

TEST_F(UpdateDownloaderTest, NotFoundEndsWithTheReplyErrorAndNoFile)
{
    download(QStringLiteral("/missing.tar.gz"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.value(0).value(0).toString().contains(QStringLiteral("Not Found")));
    EXPECT_TRUE(success.isEmpty());
    EXPECT_TRUE(filesLeft().isEmpty());
}

TEST_F(UpdateDownloaderTest, CancelDuringTheTransferLeavesNoFile)
{
    server.serve(QStringLiteral("/a.tar.gz"), {archiveBytes(), true, true});
    downloader.setUrl(server.address(QStringLiteral("/a.tar.gz")));
    downloader.setDownloadDestination(downloader.destinationFor(downloader.url()));
    downloader.startDownload();
    ASSERT_TRUE(updatertest::waitUntil([&] { return downloader.done() > 0; }));
    downloader.cancelDownload();
    ASSERT_TRUE(updatertest::waitUntil([&] { return ended(); }));
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(filesLeft().isEmpty());
}

TEST_F(UpdateDownloaderTest, AnAddressThatIsNotSecureIsNeverRequested)
{
    downloader.setUrl(QStringLiteral("http://dl.example/a.tar.gz"));
    downloader.startDownload();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.value(0).value(0).toString(),
              QStringLiteral("The update address http://dl.example/a.tar.gz is not a secure (https) address."));
}

TEST_F(UpdateDownloaderTest, ADestinationThatCannotBeWrittenGivesTheSaveMessage)
{
    server.serve(QStringLiteral("/a.tar.gz"), {archiveBytes()});
    const QString destination = downloader.destinationFor(QStringLiteral("x")) + QStringLiteral("/no/such/a.tar.gz");
    downloader.setUrl(server.address(QStringLiteral("/a.tar.gz")));
    downloader.setDownloadDestination(destination);
    downloader.startDownload();
    ASSERT_TRUE(updatertest::waitUntil([&] { return ended(); }));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.value(0).value(0).toString(), QStringLiteral("Failed to save file: ") + destination);
}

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

struct OversizeCase {
    const char* name;
    ServedFile archive;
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
        EXPECT_EQ(failed.value(0).value(0).toString(), updatertexts::downloadTooLarge(lying.address(c.refused))) << c.name;
        EXPECT_TRUE(QFileInfo(bounded.downloadDestination()).dir().entryList(QDir::Files | QDir::Hidden).isEmpty())
            << c.name;
    }
}

TEST(UpdateDownloader, ThePrivateFolderGoesWithTheDownloader)
{
    QString folder;
    {
        UpdateDownloader downloader;
        folder = QFileInfo(downloader.destinationFor(QStringLiteral("https://x/a.tar.gz"))).path();
        updatertest::writeFile(folder + QStringLiteral("/a.tar.gz"), "bytes");
        ASSERT_TRUE(QFileInfo::exists(folder));
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
}

}  // namespace
