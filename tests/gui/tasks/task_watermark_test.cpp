// The watermark of the program's settings, an image or a text, reaches the
// tiling job of a task and shows on the tiles it renders.

#include <QImage>

#include <cstdlib>
#include <filesystem>

#include "guitestkit/watermark_reads.h"
#include "job/tiling_job.h"
#include "tasks/tiler_fixture.h"

namespace guitest {
namespace {

// How many pixels of the tile file stand out from the raster's grey 90;
// -1 when it cannot be read.
int pixelsOffGrey(const QString& tile)
{
    const QImage image(tile);
    if (image.isNull()) return -1;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - 90) > 24 || std::abs(c.green() - 90) > 24 || std::abs(c.blue() - 90) > 24;
        }
    }
    return count;
}

class TaskWatermark : public TilerTest {
protected:
    // Renders the job's zoom 0 over a grey world raster into a folder of its
    // own; how many pixels of the one tile stand out from the grey.
    int renderedMarks(TilingJob& job, const std::string& name)
    {
        const std::string raster = fixtures::writeRaster(folder.file(name + ".tif"), 256, 128, 3, GDT_Byte, 90);
        const std::string output = folder.file(name);
        ErrorInfo error;
        EXPECT_NE(job.addInput(raster, &error), nullptr) << errorMessage(&error);
        ZoomRange zooms;
        zooms.min.value = 0;
        zooms.max.value = 0;
        job.setZoomRange(zooms);
        job.setStoreKind(kStoreFolder);
        job.setOutputPath(output);
        EXPECT_EQ(job.prepare(&error), 0) << errorMessage(&error);
        EXPECT_EQ(job.run(&error), 0) << errorMessage(&error);
        if (!std::filesystem::is_directory(output + "/0/0")) return -1;
        for (const auto& entry : std::filesystem::directory_iterator(output + "/0/0"))
            return pixelsOffGrey(QString::fromStdString(entry.path().string()));
        return -1;
    }

    QString imageFile()
    {
        QImage image(32, 16, QImage::Format_RGBA8888);
        image.fill(Qt::red);
        const QString path = QString::fromStdString(folder.file("logo.png"));
        image.save(path, "PNG");
        return path;
    }
};

TEST_F(TaskWatermark, ImageAndTextWatermarksShowOnTheTasksTiles)
{
    TilingJob plain;
    ASSERT_EQ(renderedMarks(plain, "plain"), 0);

    struct Case {
        const char* name;
        bool text;
        bool openTask;  // the settings change while the task is open
    };
    const Case cases[] = {
        {"image, new task", false, false},
        {"text, new task", true, false},
        {"image, open task", false, true},
        {"text, open task", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setUseWatermark(SettingsService::NoWatermark);
        std::unique_ptr<Task> task = c.openTask ? newTask() : nullptr;
        if (task) {
            ASSERT_EQ(task->tiler()->job()->watermarkImage(), nullptr);
        }
        if (c.text) {
            ASSERT_TRUE(settings->setWatermarkText(QStringLiteral("Velmora")));
            settings->setUseWatermark(SettingsService::WatermarkText);
        } else {
            ASSERT_TRUE(chooseWatermark(*settings, imageFile()));
            useWatermarkImage(*settings);
        }
        ASSERT_NE(settings->useWatermark(), SettingsService::NoWatermark);
        if (task) {
            task->tiler()->applyAppSettings();  // what saving the settings does for the open tasks
        } else {
            task = newTask();
        }
        TilingJob& job = *task->tiler()->job();
        ASSERT_NE(job.watermarkImage(), nullptr);
        std::string text;
        EXPECT_EQ(job.watermarkText(&text) == 0, c.text);
        if (c.text) {
            EXPECT_EQ(text, "Velmora");
        }
        EXPECT_GT(renderedMarks(job, "marked-" + std::to_string(&c - cases)), 0) << "the tile shows no watermark";
    }
}

}  // namespace
}  // namespace guitest
