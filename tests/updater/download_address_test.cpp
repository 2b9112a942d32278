/*
 * Table tests of how an update's address becomes a local file name, whether it may be fetched, and
 * where its signature lies. The cases are plain strings, so a new rule needs only a new row.
 */
#include <gtest/gtest.h>

#include <QUrl>

#include "download_address.h"

namespace {

struct NameCase {
    const char* address;
    const char* fileName;
};

TEST(DownloadAddress, FileNameIsTheLastPathSegmentWithoutQueryOrFragment)
{
    // An address without a usable last segment, such as "/folder/", "/a/." or no path at all,
    // gives the fixed name update.tar.gz.
    const NameCase cases[] = {
        {"https://dl.example/engine/velmora-engine-14.2.0-linux-x86_64.tar.gz",
         "velmora-engine-14.2.0-linux-x86_64.tar.gz"},
        {"https://dl.example/setup.tar.gz?token=abc&x=1", "setup.tar.gz"},
        {"https://dl.example/setup.tar.gz#part", "setup.tar.gz"},
        {"https://dl.example/folder/", "update.tar.gz"},
        {"https://dl.example", "update.tar.gz"},
        {"https://dl.example/a/.", "update.tar.gz"},
        {"https://dl.example/a/..", "update.tar.gz"},
        // An encoded separator cannot lead the file out of its folder.
        {"https://dl.example/a/..%2F..%2Fevil.tar.gz", "evil.tar.gz"},
        {"https://dl.example/a/..%2F..", "update.tar.gz"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(downloadaddress::fileName(QString::fromUtf8(c.address)), QString::fromUtf8(c.fileName)) << c.address;
    }
}

TEST(DownloadAddress, OnlyHttpsOrLoopbackHttpIsFetched)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://dl.example/a.tar.gz", true},
        {"HTTPS://dl.example/a.tar.gz", true},
        {"http://127.0.0.1:8080/a.tar.gz", true},
        {"http://localhost/a.tar.gz", true},
        {"http://[::1]:9/a.tar.gz", true},
        {"http://dl.example/a.tar.gz", false},
        {"http://127.0.0.1.example/a.tar.gz", false},
        {"ftp://dl.example/a.tar.gz", false},
        {"file:///tmp/a.tar.gz", false},
        {"https:///a.tar.gz", false},
        {"not an address", false},
    };
    for (const auto& [address, allowed] : cases) {
        // "not an address" parses as a relative URL, so it is refused for having no scheme.
        EXPECT_EQ(downloadaddress::isAllowed(QUrl(QString::fromUtf8(address), QUrl::TolerantMode)), allowed)
            << address;
    }
}

TEST(DownloadAddress, SignatureLiesBesideTheArchiveKeepingTheQuery)
{
    // The suffix goes on the path, before the "?". FullyEncoded keeps "%20" as it is, where the
    // default form would show a space.
    EXPECT_EQ(downloadaddress::signatureOf(QUrl(QStringLiteral("https://dl.example/a%20b.tar.gz?t=1"))).toString(QUrl::FullyEncoded),
              QStringLiteral("https://dl.example/a%20b.tar.gz.sig?t=1"));
}

}  // namespace
