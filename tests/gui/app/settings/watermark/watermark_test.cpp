#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QSignalSpy>

#include "app/settings/watermark/text_watermark.h"
#include "fakes/recording_file_chooser.h"
#include "guitestkit/settings_fixture.h"

namespace {

class Watermark : public guitest::SettingsTest {
protected:
    static QString imageFile(const QString& name, QSize size = {32, 16})
    {
        QImage image(size, QImage::Format_RGBA8888);
        image.fill(Qt::red);
        const QString path = homeFolder("Pictures") + QLatin1Char('/') + name;
        image.save(path, "PNG");
        return path;
    }
    static QStringList watermarkTemporaries()
    {
        return QDir::temp().entryList({QStringLiteral("velmora-watermark-*")}, QDir::Files);
    }
};

// Which of transparent, black-edge and white-fill pixels the image holds.
struct Inks {
    bool clear = false;
    bool black = false;
    bool white = false;
};

Inks inksOf(const QImage& image)
{
    Inks inks;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            inks.clear = inks.clear || c.alpha() == 0;
            inks.black = inks.black || (c.alpha() == 255 && c.lightness() < 40);
            inks.white = inks.white || (c.alpha() == 255 && c.lightness() > 215);
        }
    }
    return inks;
}

TEST_F(Watermark, HelloIsTheSizeOfItsTextWhiteWithABlackEdge)
{
    const QString family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    QFont font(family);
    font.setWeight(QFont::Thin);
    font.setStyleStrategy(QFont::ForceOutline);
    font.setPixelSize(11);
    const QImage small = renderWatermarkText(QStringLiteral("Hello"), 11, family);
    EXPECT_EQ(small.size(), QFontMetrics(font).boundingRect(QStringLiteral("Hello")).size());
    EXPECT_EQ(small.format(), QImage::Format_RGBA8888);
    EXPECT_TRUE(inksOf(small).clear);
    EXPECT_TRUE(inksOf(small).black);
    // At 11 px the one-pixel edge covers the thin strokes; larger text shows the fill.
    const Inks large = inksOf(renderWatermarkText(QStringLiteral("Hello"), 48, family));
    EXPECT_TRUE(large.clear && large.black && large.white);
}

TEST_F(Watermark, TheTextImageIsBuiltAndNoTemporaryFileStays)
{
    const QStringList before = watermarkTemporaries();
    SettingsService& settings = startSettings();
    EXPECT_EQ(settings.watermarkTextImgBuffer(), QStringLiteral("data:image/png;base64,"));
    ASSERT_TRUE(settings.setWatermarkText(QStringLiteral("Hello")));
    ASSERT_NE(settings.watermarkImage(), nullptr);
    EXPECT_EQ(settings.watermarkImage()->text, "Hello");
    EXPECT_EQ(settings.watermarkWidth(), settings.watermarkImage()->width);
    EXPECT_TRUE(settings.validWatermarkText());
    EXPECT_GT(settings.watermarkTextImgBuffer().size(), 30);
    EXPECT_TRUE(settings.setWatermarkText(QStringLiteral("Hello")));  // unchanged: no rendering
    EXPECT_FALSE(settings.setWatermarkText(QString(2000, QLatin1Char('W'))));  // too wide
    EXPECT_FALSE(settings.wmError().isEmpty());
    EXPECT_EQ(settings.watermarkText(), QStringLiteral("Hello"));
    EXPECT_EQ(watermarkTemporaries(), before);
}

TEST_F(Watermark, OnlyTheCurrentImageIsKept)
{
    SettingsService& settings = startSettings();
    ASSERT_TRUE(settings.setWatermarkPath(imageFile(QStringLiteral("a.png"))));
    const std::weak_ptr<const WatermarkImage> first = settings.watermarkImage();
    ASSERT_TRUE(settings.setWatermarkPath(imageFile(QStringLiteral("b.png"), {20, 20})));
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(settings.watermarkWidth(), 20);
    EXPECT_FALSE(settings.setWatermarkPath(homeFolder("Pictures") + "/missing.png"));
    EXPECT_FALSE(settings.setWatermarkPath(imageFile(QStringLiteral("tiny.png"), {4, 4})));
    EXPECT_FALSE(settings.wmError().isEmpty());
    EXPECT_EQ(settings.watermarkWidth(), 20);
    // GDAL reads it on the window's thread, where a FIFO would wait for a writer.
    const QString fifo = homeFolder("Pictures") + "/pipe.png";
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_FALSE(settings.setWatermarkPath(fifo));
    EXPECT_EQ(settings.wmError(), fifo + ": Not a regular file.");
    EXPECT_EQ(settings.watermarkWidth(), 20);
}

TEST_F(Watermark, ImageModeWithoutAnImageAsksForOne)
{
    fakes::RecordingFileChooser chooser;
    SettingsService& settings = startSettings();
    QSignalSpy use(&settings, &SettingsService::useWatermarkChanged);
    settings.setUseWatermark(SettingsService::WatermarkImage);
    EXPECT_EQ(settings.useWatermark(), SettingsService::NoWatermark);
    ASSERT_TRUE(use.wait());
    EXPECT_EQ(use.last().at(0).toInt(), int(SettingsService::NoWatermark));
    ASSERT_EQ(chooser.requests.size(), 1);
    EXPECT_EQ(chooser.requests.first().caption, QStringLiteral("Select an image file for watermark"));
}

TEST_F(Watermark, AConfiguredImageThatIsGoneIsSwitchedOffInMemoryOnly)
{
    store().setValue("watermark/use", 1);
    store().setValue("watermark/path", homeFolder("Pictures") + "/deleted.png");
    SettingsService& settings = startSettings();
    EXPECT_EQ(settings.useWatermark(), SettingsService::NoWatermark);
    EXPECT_EQ(store().value("watermark/use").toInt(), 1);
    EXPECT_EQ(settings.watermarkImage(), nullptr);
}

TEST_F(Watermark, AFontSizeWithoutTextIsRefusedWithTheOldSize)
{
    SettingsService& settings = startSettings();
    QSignalSpy size(&settings, &SettingsService::watermarkFontSizeChanged);
    settings.setWatermarkFontSize(20);
    ASSERT_EQ(size.count(), 1);
    EXPECT_EQ(size.at(0).at(0).toInt(), 11);
    EXPECT_EQ(settings.watermarkFontSize(), 11);
}

// Cancel in the settings window gives new tasks the watermark they had
// before: the cancelled image or text is not kept as the current image.
TEST_F(Watermark, CancelRestoresTheWatermarkTasksAreGiven)
{
    SettingsService& text = startSettings();
    ASSERT_TRUE(text.setWatermarkText(QStringLiteral("Hello")));
    text.setUseWatermark(SettingsService::WatermarkText);
    text.save();
    const QString preview = text.watermarkTextImgBuffer();
    text.windowOpened();
    text.cleanWorkingQueues();
    ASSERT_TRUE(text.setWatermarkText(QStringLiteral("Cancelled")));
    ASSERT_EQ(text.watermarkImage()->text, "Cancelled");
    text.cancel();
    EXPECT_EQ(text.watermarkText(), QStringLiteral("Hello"));
    ASSERT_NE(text.watermarkImage(), nullptr);
    EXPECT_EQ(text.watermarkImage()->text, "Hello");
    EXPECT_EQ(text.watermarkTextImgBuffer(), preview);

    const QString kept = imageFile(QStringLiteral("kept.png"), {32, 16});
    SettingsService& image = startSettings();
    ASSERT_TRUE(image.setWatermarkPath(kept));
    image.setUseWatermark(SettingsService::WatermarkImage);
    image.save();
    image.windowOpened();
    image.cleanWorkingQueues();
    ASSERT_TRUE(image.setWatermarkPath(imageFile(QStringLiteral("cancelled.png"), {20, 20})));
    ASSERT_EQ(image.watermarkImage()->width, 20);
    image.cancel();
    EXPECT_EQ(image.watermarkPath(), kept);
    ASSERT_NE(image.watermarkImage(), nullptr);
    EXPECT_EQ(image.watermarkImage()->width, 32);
    EXPECT_EQ(image.watermarkWidth(), 32);
}

TEST_F(Watermark, OpeningTheWindowClearsTheLastError)
{
    SettingsService& settings = startSettings();
    EXPECT_FALSE(settings.setWatermarkPath(imageFile(QStringLiteral("tiny.png"), {4, 4})));
    ASSERT_FALSE(settings.wmError().isEmpty());
    QSignalSpy error(&settings, &SettingsService::wmErrorChanged);
    settings.windowOpened();
    EXPECT_TRUE(settings.wmError().isEmpty());
    EXPECT_EQ(error.count(), 1);
}

TEST_F(Watermark, ResetClearsTheTextPreview)
{
    SettingsService& settings = startSettings();
    ASSERT_TRUE(settings.setWatermarkText(QStringLiteral("Hello")));
    settings.setUseWatermark(SettingsService::WatermarkText);
    settings.save();
    ASSERT_GT(settings.watermarkTextImgBuffer().size(), 30);
    QSignalSpy preview(&settings, &SettingsService::watermarkTextImageChanged);
    settings.resetDefaults();
    EXPECT_EQ(settings.watermarkTextImgBuffer(), QStringLiteral("data:image/png;base64,"));
    EXPECT_GE(preview.count(), 1);
    EXPECT_FALSE(settings.validWatermarkText());
}

}  // namespace
