/*
 * Tests the base preview source without a server or a raster: the identity it takes from a file,
 * the values it reports before any document is built, and what init() makes of the documents its
 * virtual builders return. A subclass feeds init() chosen documents or exceptions, and signal
 * spies count what the source announces.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/framework/common_exception.h"
#include "preview/sources/base/viewer_source.h"

namespace {

// Replaces what the path held, since WriteOnly truncates. The QFile closes when it goes out of
// scope, so the bytes are written before the caller builds a source from the returned path.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

TEST(ViewerSource, UidFromPathAndSize)
{
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath("a.tif"), "1234");
    const ViewerSource first(path, 1, nullptr);
    const ViewerSource second(path, 2, nullptr);
    // The ports, 1 and 2, differ on purpose: the port shows in baseUrl() and must leave the uid
    // alone.
    EXPECT_EQ(first.uid().size(), 64);
    EXPECT_EQ(first.uid(), second.uid());
    EXPECT_EQ(first.filename(), "a.tif");
    EXPECT_EQ(first.baseUrl(), "http://127.0.0.1:1");

    // One more byte, 5 instead of 4, must change the uid of the same path, while the first source
    // keeps the uid of the 4-byte file.
    writeFile(path, "12345");
    EXPECT_NE(ViewerSource(path, 1, nullptr).uid(), first.uid());

    // Same size, names apart only in characters beyond Latin-1.
    const ViewerSource east(writeFile(folder.filePath(QString::fromUtf8("карта.tif")), "xy"), 1, nullptr);
    const ViewerSource west(writeFile(folder.filePath(QString::fromUtf8("мапа.tif")), "xy"), 1, nullptr);
    EXPECT_NE(east.uid(), west.uid());
    EXPECT_EQ(east.filename(), QString::fromUtf8("карта.tif"));

    // With no file at the path the uid is 32 lowercase hex digits, not 64 characters.
    const ViewerSource missing(folder.filePath("none.tif"), 1, nullptr);
    EXPECT_EQ(missing.uid().size(), 32);
    EXPECT_TRUE(missing.filename().isEmpty());
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(missing.uid()).hasMatch());
}

TEST(ViewerSource, DefaultDocumentProperties)
{
    ViewerSource source;
    EXPECT_EQ(source.ext(), ".png");
    EXPECT_EQ(source.epsg(), "EPSG:900913");
    EXPECT_EQ(source.zeroResolution(), "156543.03392804097");
    EXPECT_EQ(source.vectorLayers(), "[]");
    EXPECT_TRUE(source.isTms());
    EXPECT_TRUE(source.uid().isEmpty());
    EXPECT_EQ(source.readTile(0, 0, 0, 0), nullptr);
}

// Its builders run inside init(); a flag set there throws before that builder returns a document.
class DocumentSource : public ViewerSource {
public:
    using ViewerSource::ViewerSource;
    QVariantMap tile;
    bool throwTile = false;
    bool throwStyle = false;

protected:
    TileJSON buildTileJSON() override
    {
        if (throwTile) throw CommonException("no tile document");
        TileJSON doc;
        doc.fromVariant(tile);
        return doc;
    }
    StyleJSON buildStyleJSON() override
    {
        if (throwStyle) throw CommonException("no style");
        StyleJSON style;
        style.setName("built");
        return style;
    }
};

TEST(ViewerSource, ExtAndSchemeFromTheDocument)
{
    // The scheme is matched exactly: "TMS" and an empty text both count as not TMS.
    const struct {
        QString format;
        QString scheme;
        QString ext;
        bool tms;
    } cases[] = {
        {"hybrid", "tms", ".png", true},
        {"hybridext", "xyz", ".png", false},
        {"webp", "TMS", ".webp", false},
        {"jpg", "", ".jpg", false},
    };
    for (const auto& c : cases) {
        DocumentSource source;
        source.tile = {{"format", c.format}, {"scheme", c.scheme}, {"maxzoom", 2}};
        source.init();
        EXPECT_EQ(source.ext(), c.ext) << c.format.toStdString();
        EXPECT_EQ(source.isTms(), c.tms) << c.scheme.toStdString();
        // The zoom 0 resolution halves at each level: 156543.03392804097 / 4 = 39135.7584820102425
        // at maxzoom 2, written with 15 decimals.
        EXPECT_TRUE(source.maxResolution().startsWith("39135.758482010242"));
        EXPECT_EQ(source.maxResolution().section('.', 1).size(), 15);
    }
}

TEST(ViewerSource, ThrowingBuildersChangeNothingAndEmitNothing)
{
    DocumentSource source;
    source.tile = {{"name", "first"}};
    source.init();
    // Attached after the first init(), so the spies count only what the failing calls emit.
    QSignalSpy finished(&source, &ViewerSource::initFinished);
    QSignalSpy names(&source, &ViewerSource::nameChanged);

    source.tile = {{"name", "second"}};
    source.throwTile = true;
    EXPECT_THROW(source.init(), CommonException);
    EXPECT_EQ(source.name(), "first");

    source.throwTile = false;
    source.throwStyle = true;
    EXPECT_THROW(source.init(), CommonException);
    // The tile document is already in place when the style builder throws, so the name is the new
    // one while the style is still that of the first init().
    EXPECT_EQ(source.name(), "second");
    EXPECT_EQ(source.styleJSON().name(), "built");
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(names.count(), 0);
}

TEST(ViewerSource, SettersNotifyOnlyOnChange)
{
    ViewerSource source;
    QSignalSpy progress(&source, &ViewerSource::overviewProgressChanged);
    // Progress starts at 0.0, so this call emits nothing.
    source.setOverviewProgress(0.0);
    source.setOverviewProgress(0.5);
    source.setOverviewProgress(0.5);
    EXPECT_EQ(progress.count(), 1);

    QSignalSpy widths(&source, &ViewerSource::tileWidthChanged);
    QSignalSpy heights(&source, &ViewerSource::tileHeightChanged);
    source.setTileSize(512, 256);
    source.setTileSize(512, 256);
    // Assertions, because first() below needs a recorded signal.
    ASSERT_EQ(widths.count(), 1);
    ASSERT_EQ(heights.count(), 1);
    EXPECT_EQ(widths.first().first(), 512);
    EXPECT_EQ(heights.first().first(), 256);
}

}  // namespace
