#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QSignalSpy>

#include "app/framework/waiting_work.h"
#include "app/settings/watermark/text_watermark.h"
#include "fakes/recording_file_chooser.h"
#include "guitestkit/message_recorder.h"
#include "guitestkit/settings_fixture.h"
#include "guitestkit/slow_read_gate.h"
#include "guitestkit/watermark_reads.h"
#include "testkit/backstop.h"
#include "testkit/fixtures.h"

namespace {

using guitest::chooseWatermark;
using guitest::watermarkRead;

class Watermark : public guitest::SettingsTest {
protected:
    static void SetUpTestSuite() { guitest::loadSlowReadDriver(); }
    static QString imageFile(const QString& name, QSize size = {32, 16})
    {
        QImage image(size, QImage::Format_RGBA8888);
        image.fill(Qt::red);
        const QString path = homeFolder("Pictures") + QLatin1Char('/') + name;
        image.save(path, "PNG");
        return path;
    }
    // The slow driver takes its gate's path up to the first blank: the
    // gated files live where no path has one.
    fixtures::TempFolder folder;
    guitest::MessageRecorder messages{errors};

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
    ASSERT_TRUE(chooseWatermark(settings, imageFile(QStringLiteral("a.png"))));
    const std::weak_ptr<const WatermarkImage> first = settings.watermarkImage();
    ASSERT_TRUE(chooseWatermark(settings, imageFile(QStringLiteral("b.png"), {20, 20})));
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(settings.watermarkWidth(), 20);
    EXPECT_FALSE(settings.setWatermarkPath(homeFolder("Pictures") + "/missing.png"));
    EXPECT_FALSE(chooseWatermark(settings, imageFile(QStringLiteral("tiny.png"), {4, 4})));
    EXPECT_FALSE(settings.wmError().isEmpty());
    EXPECT_EQ(settings.watermarkWidth(), 20);
}

// GDAL opens more than the file named: a FIFO named, or one beside the
// image that GDAL opens with it, would hold the read for good. Each is
// refused naming it, and the watermark stays as it was.
TEST_F(Watermark, AFileTheReadWouldWaitOnIsRefusedNamingIt)
{
    SettingsService& settings = startSettings();
    ASSERT_TRUE(chooseWatermark(settings, imageFile(QStringLiteral("kept.png"), {20, 20})));
    const QString pictures = homeFolder("Pictures");
    const QString aux = pictures + "/wm.png.aux.xml";
    const QString pipe = pictures + "/pipe.png";
    struct Case {
        QString chosen;
        QString named;
    };
    const Case cases[] = {{imageFile(QStringLiteral("wm.png")), aux}, {pipe, pipe}};
    ASSERT_EQ(::mkfifo(aux.toLocal8Bit().constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        EXPECT_FALSE(chooseWatermark(settings, c.chosen));
        EXPECT_EQ(settings.wmError(), c.named + ": Not a regular file.");
        EXPECT_EQ(settings.watermarkWidth(), 20);
        EXPECT_TRUE(settings.watermarkPath().endsWith(QStringLiteral("kept.png")));
    }
}

// The image is read on a worker: the call returns while the read waits (a
// file on a stalled share), and a file chosen meanwhile wins over it.
TEST_F(Watermark, TheImageIsReadOffTheWindowsThreadAndTheNewestChoiceWins)
{
    SettingsService& settings = startSettings();
    guitest::SlowReadGate gate(folder.file("gate"));
    const QString held = QString::fromStdString(folder.file("held.slowread"));
    guitest::writeGatedRaster(held.toStdString(), 32, 16, gate);
    gate.close();
    ASSERT_TRUE(settings.setWatermarkPath(held));
    EXPECT_TRUE(gate.closed()) << "the read held the caller until the watchdog let it on";
    EXPECT_TRUE(settings.watermarkLoading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, 60000))
        << settings.wmError().toStdString();

    const QString newer = imageFile(QStringLiteral("newer.png"), {20, 20});
    ASSERT_TRUE(chooseWatermark(settings, newer));
    EXPECT_EQ(settings.watermarkWidth(), 20);
    QSignalSpy width(&settings, &SettingsService::watermarkWidthChanged);
    gate.open();
    // The held read ends now, its result posted to this thread before it
    // stops counting as waiting work; what it brings is dropped.
    ASSERT_TRUE(waitingWorkEnded(60000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(settings.watermarkLoading());
    EXPECT_EQ(settings.watermarkPath(), newer);
    EXPECT_EQ(settings.watermarkWidth(), 20);
    for (const QList<QVariant>& change : width) EXPECT_EQ(change.at(0).toInt(), 20);
}

TEST_F(Watermark, ImageModeWithoutAnImageAsksForOne)
{
    fakes::RecordingFileChooser chooser;
    SettingsService& settings = startSettings();
    QSignalSpy use(&settings, &SettingsService::useWatermarkChanged);
    settings.setUseWatermark(SettingsService::WatermarkImage);
    EXPECT_EQ(settings.useWatermark(), SettingsService::NoWatermark);
    ASSERT_TRUE(use.wait(fixtures::kBackstopMs));
    EXPECT_EQ(use.last().at(0).toInt(), int(SettingsService::NoWatermark));
    ASSERT_EQ(chooser.requests.size(), 1);
    EXPECT_EQ(chooser.requests.first().caption, QStringLiteral("Select an image file for watermark"));
}

// On a fresh profile one click on Image asks for the file and, when the
// chosen image reads, makes it the watermark; a cancelled dialog or an image
// that cannot be used leaves the choice held before, and so does CHANGE.
TEST_F(Watermark, AChosenImageThatReadsIsTheWatermarkInOneStep)
{
    fakes::RecordingFileChooser chooser;
    SettingsService& settings = startSettings();
    settings.windowOpened();
    settings.cleanWorkingQueues();
    QSignalSpy use(&settings, &SettingsService::useWatermarkChanged);
    const QString tiny = imageFile(QStringLiteral("tiny.png"), {4, 4});
    const QString mark = imageFile(QStringLiteral("mark.png"), {32, 16});
    const struct {
        QStringList answer;
        int held;  // the choice after the read
    } cases[] = {{{}, SettingsService::NoWatermark},
                 {{tiny}, SettingsService::NoWatermark},
                 {{mark}, SettingsService::WatermarkImage}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.join(QString()).toStdString());
        use.clear();
        chooser.answers = {c.answer};
        settings.setUseWatermark(SettingsService::WatermarkImage);
        ASSERT_TRUE(use.wait(fixtures::kBackstopMs));
        ASSERT_TRUE(watermarkRead(settings));
        EXPECT_EQ(settings.useWatermark(), c.held);
        EXPECT_EQ(use.last().at(0).toInt(), c.held);
    }
    EXPECT_EQ(settings.watermarkPath(), mark);
    EXPECT_EQ(settings.watermarkWidth(), 32);
    EXPECT_TRUE(messages.shown.isEmpty());

    use.clear();
    chooser.answers = {QStringList()};
    settings.changeWatermarkPath();
    ASSERT_TRUE(use.wait(fixtures::kBackstopMs));
    EXPECT_EQ(use.last().at(0).toInt(), int(SettingsService::WatermarkImage));
    EXPECT_EQ(settings.watermarkPath(), mark);
    settings.save();
    EXPECT_EQ(store().value("watermark/use").toInt(), 1);
    EXPECT_EQ(store().value("watermark/path").toString(), mark);
}

// The user is told once which configured image was switched off and why,
// with the text the settings window would show; the store keeps it.
TEST_F(Watermark, AConfiguredImageThatIsGoneIsSwitchedOffInMemoryOnly)
{
    const QString deleted = homeFolder("Pictures") + "/deleted.png";
    store().setValue("watermark/use", 1);
    store().setValue("watermark/path", deleted);
    SettingsService& settings = startSettings();
    ASSERT_TRUE(watermarkRead(settings));
    EXPECT_EQ(settings.useWatermark(), SettingsService::NoWatermark);
    EXPECT_EQ(store().value("watermark/use").toInt(), 1);
    EXPECT_EQ(settings.watermarkImage(), nullptr);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].type, ErrorService::MessageWarning);
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("Watermark switched off"));
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("The watermark image %1 cannot be used").arg(deleted)))
        << messages.shown[0].text.toStdString();
    EXPECT_TRUE(messages.shown[0].text.endsWith(deleted + QStringLiteral(": Cannot set this file for watermark.")))
        << messages.shown[0].text.toStdString();
    settings.windowOpened();
    settings.cancel();
    ASSERT_TRUE(watermarkRead(settings));
    EXPECT_EQ(messages.shown.size(), 1);
}

// The configured image is read while the window comes: the start does not
// wait for a file that never answers, and the tasks take the image when it
// comes.
TEST_F(Watermark, TheConfiguredImageIsReadWhileTheProgramStarts)
{
    guitest::SlowReadGate gate(folder.file("gate"));
    const QString held = QString::fromStdString(folder.file("held.slowread"));
    guitest::writeGatedRaster(held.toStdString(), 32, 16, gate);
    store().setValue("watermark/use", 1);
    store().setValue("watermark/path", held);
    gate.close();
    SettingsService& settings = startSettings();
    EXPECT_TRUE(gate.closed()) << "the start waited for the read until the watchdog let it on";
    EXPECT_TRUE(settings.watermarkLoading());
    EXPECT_EQ(settings.useWatermark(), SettingsService::WatermarkImage);
    QSignalSpy loaded(&settings, &SettingsService::configuredWatermarkLoaded);
    gate.open();
    ASSERT_TRUE(watermarkRead(settings));
    ASSERT_NE(settings.watermarkImage(), nullptr);
    EXPECT_EQ(settings.watermarkWidth(), 32);
    EXPECT_EQ(settings.useWatermark(), SettingsService::WatermarkImage);
    EXPECT_EQ(loaded.count(), 1);
}

// The configured image read fails only after the settings window opened:
// the switch stays in memory, and saving the window keeps the configured
// watermark for the next start.
TEST_F(Watermark, AConfiguredImageRefusedLateIsNotSavedSwitchedOff)
{
    guitest::SlowReadGate gate(folder.file("gate"));
    const QString held = QString::fromStdString(folder.file("tiny.slowread"));
    guitest::writeGatedRaster(held.toStdString(), 4, 4, gate);  // below the watermark's smallest size
    store().setValue("watermark/use", 1);
    store().setValue("watermark/path", held);
    gate.close();
    SettingsService& settings = startSettings();
    settings.windowOpened();
    settings.cleanWorkingQueues();
    settings.setTilingScheme(2);
    gate.open();
    ASSERT_TRUE(watermarkRead(settings));
    EXPECT_EQ(settings.useWatermark(), SettingsService::NoWatermark);
    settings.save();
    EXPECT_EQ(store().value("tilingScheme").toInt(), 2);
    EXPECT_EQ(store().value("watermark/use").toInt(), 1);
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
    ASSERT_TRUE(chooseWatermark(image, kept));
    guitest::useWatermarkImage(image);
    image.save();
    image.windowOpened();
    image.cleanWorkingQueues();
    ASSERT_TRUE(chooseWatermark(image, imageFile(QStringLiteral("cancelled.png"), {20, 20})));
    ASSERT_EQ(image.watermarkImage()->width, 20);
    image.cancel();
    ASSERT_TRUE(watermarkRead(image));
    EXPECT_EQ(image.watermarkPath(), kept);
    ASSERT_NE(image.watermarkImage(), nullptr);
    EXPECT_EQ(image.watermarkImage()->width, 32);
    EXPECT_EQ(image.watermarkWidth(), 32);
}

// While an image chosen in the window is still read, CANCEL or a newer text
// wins over it: the image landing later changes nothing, its path is not
// recorded, and the controls, which went to the image, show the text again.
TEST_F(Watermark, AChosenImageStillReadGivesWayToCancelOrANewerText)
{
    const struct {
        bool cancel;
        QString text;  // the watermark's text after the step
    } cases[] = {{true, QStringLiteral("Hello")}, {false, QStringLiteral("Newer")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cancel ? "cancel" : "newer text");
        fakes::RecordingFileChooser chooser;
        SettingsService& settings = startSettings();
        ASSERT_TRUE(settings.setWatermarkText(QStringLiteral("Hello")));
        settings.setUseWatermark(SettingsService::WatermarkText);
        settings.save();
        settings.windowOpened();
        settings.cleanWorkingQueues();

        guitest::SlowReadGate gate(folder.file("gate"));
        const QString held = QString::fromStdString(folder.file("held.slowread"));
        guitest::writeGatedRaster(held.toStdString(), 32, 16, gate);
        gate.close();
        chooser.answers = {QStringList{held}};
        settings.setUseWatermark(SettingsService::WatermarkImage);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, fixtures::kBackstopMs))
            << settings.wmError().toStdString();
        QSignalSpy use(&settings, &SettingsService::useWatermarkChanged);
        if (c.cancel) settings.cancel();
        else ASSERT_TRUE(settings.setWatermarkText(c.text));
        EXPECT_EQ(use.isEmpty() ? -1 : use.last().at(0).toInt(), int(SettingsService::WatermarkText));
        gate.open();
        ASSERT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();

        EXPECT_FALSE(settings.watermarkLoading());
        EXPECT_EQ(settings.useWatermark(), SettingsService::WatermarkText);
        ASSERT_NE(settings.watermarkImage(), nullptr);
        EXPECT_EQ(settings.watermarkImage()->text, c.text.toStdString());
        EXPECT_EQ(settings.watermarkWidth(), renderWatermarkText(c.text, 11, settings.watermarkFontFamily()).width());
        EXPECT_TRUE(settings.watermarkPath().isEmpty());
        settings.save();
        EXPECT_EQ(store().value("watermark/use").toInt(), 2);
        EXPECT_EQ(store().value("watermark/text").toString(), c.text);
        EXPECT_TRUE(store().value("watermark/path").toString().isEmpty());
    }
}

// The settings window opened and cancelled while the configured image is
// still read at start, with or without a watermark edit: the read goes on,
// and the tasks restored at start take the image when it comes.
TEST_F(Watermark, CancelDuringTheConfiguredImagesReadKeepsIt)
{
    tasks->addQueued(QStringLiteral("restored"));
    for (const bool edited : {false, true}) {
        tasks->log.clear();
        SCOPED_TRACE(edited ? "opacity edited" : "nothing edited");
        guitest::SlowReadGate gate(folder.file("gate"));
        const QString held = QString::fromStdString(folder.file("configured.slowread"));
        guitest::writeGatedRaster(held.toStdString(), 32, 16, gate);
        store().setValue("watermark/use", 1);
        store().setValue("watermark/path", held);
        gate.close();
        SettingsService& settings = startSettings();
        QSignalSpy loaded(&settings, &SettingsService::configuredWatermarkLoaded);
        ASSERT_TRUE(settings.watermarkLoading());
        settings.windowOpened();
        settings.cleanWorkingQueues();
        if (edited) settings.setWatermarkOpacity(40);
        settings.cancel();
        EXPECT_TRUE(settings.watermarkLoading());
        gate.open();
        ASSERT_TRUE(loaded.wait(fixtures::kBackstopMs));
        EXPECT_EQ(loaded.count(), 1);
        EXPECT_FALSE(settings.watermarkLoading());
        EXPECT_EQ(settings.useWatermark(), SettingsService::WatermarkImage);
        ASSERT_NE(settings.watermarkImage(), nullptr);
        EXPECT_EQ(settings.watermarkImage()->width, 32);
        EXPECT_EQ(settings.watermarkImage()->height, 16);
        EXPECT_EQ(settings.watermarkOpacity(), 100);
        EXPECT_EQ(tasks->log.filter(QStringLiteral("loadAppSettings")), QStringList{"restored: loadAppSettings"});
    }
}

TEST_F(Watermark, OpeningTheWindowClearsTheLastError)
{
    SettingsService& settings = startSettings();
    EXPECT_FALSE(chooseWatermark(settings, imageFile(QStringLiteral("tiny.png"), {4, 4})));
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
