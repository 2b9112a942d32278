// Saving a task as a task file and reading it back into another task, under
// a locale that writes decimal commas.

#include <clocale>
#include <fstream>
#include <sstream>

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include "guitestkit/detached_results.h"
#include "guitestkit/job_preparation_wait.h"
#include "job/tasks/task_file.h"
#include "tasks/tiler_fixture.h"

namespace guitest {
namespace {

using T = TilerService;

// Read in binary mode, so the text is compared byte for byte without translated line ends. A file
// that cannot be opened gives an empty string.
std::string fileText(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs each test under a decimal-comma locale and as a graphical front end. Both settings reach
// beyond the test object, so the destructor puts the earlier values back for the tests that
// follow.
class TaskFileTest : public TilerTest {
protected:
    // With a null argument setlocale only asks for the current name. It is copied into a string
    // because a later setlocale call may overwrite the returned text, and both old values are read
    // before the body changes them.
    TaskFileTest() : previousLocale_(std::setlocale(LC_NUMERIC, nullptr)), graphical_(isGraphicalFrontEnd())
    {
        setGraphicalFrontEnd(true);
        // When the locale is not installed setlocale returns null and changes nothing. That is
        // only noted here; the test that depends on the comma checks the flag itself.
        decimalComma_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    ~TaskFileTest() override
    {
        std::setlocale(LC_NUMERIC, previousLocale_.c_str());
        setGraphicalFrontEnd(graphical_);
    }

    // Saves the task through the save command, the dialog answered with `path`.
    void save(TilerService* tiler, const QString& path)
    {
        // The answer has to be in place before the command runs, since the command asks the
        // chooser for the path.
        chooser.answers = {QStringList{path}};
        tiler->saveTask();
        // The file is written on a worker.
        EXPECT_TRUE(takeDetachedResults());
    }

    // What the loading step does with a task file: a fresh job read from the
    // file (under the test's decimal-comma locale), taken by the task, read back.
    std::unique_ptr<Task> load(const QString& path)
    {
        // The order matters: the file is read into a job of its own, the task then takes that job
        // over through the released pointer, and only after this are its settings read back.
        // Listing the invalid paths comes last and is what reports missing inputs.
        auto task = newTask();
        auto job = TilingJob::create();
        ErrorInfo error;
        EXPECT_EQ(readTaskFile(*job, path.toStdString(), &error), 0) << errorMessage(&error);
        task->tiler()->setTiler(job.release());
        task->tiler()->init(false);
        task->tiler()->loadAppSettings(true);
        task->tiler()->listInvalidPaths();
        return task;
    }

    QString taskPath(const char* name) const { return QString::fromStdString(folder.file(name)); }

    bool decimalComma_ = false;

private:
    std::string previousLocale_;
    bool graphical_;
};

TEST_F(TaskFileTest, EveryOutputSettingSurvivesASaveAndALoad)
{
    ASSERT_TRUE(decimalComma_) << "de_DE.UTF-8 is not installed";
    auto task = newTask();
    TilerService* a = task->tiler();
    addRaster(a->job(), "in.tif");
    a->setProfile(T::ProfileMercator);
    a->setTileFormat(T::FormatWEBP32);
    // The three qualities differ, so a value saved or loaded under the wrong format's name would
    // be noticed.
    a->setQualityPNG(55);
    a->setQualityJPEG(66);
    a->setQualityWEBP(77);
    a->setStoreType(T::StoreMBTiles);
    a->setIgnoreAlpha(true);
    a->setBackgroundColor(QColor(10, 20, 30));
    a->setNodata(QColor(1, 2, 3));
    // The quotes here and the line break in the description must pass through the quoting of the
    // task file without ending a value early.
    a->setName(QStringLiteral("World \"map\""));
    a->setDescription(QStringLiteral("first line\nsecond line"));
    a->setLegend(QStringLiteral("<b>legend</b>"));
    a->setAttribution(QStringLiteral("© somebody"));
    // The fraction is the value at risk from the locale: written with a decimal comma it would
    // read 1,5, which the search in the saved text below rules out.
    a->setRetinaScale(1.5);
    a->setRetina(true);
    a->setResampling(T::ResamplingCubic);
    a->setOverviewsResampling(T::OverviewsResamplingNearest);
    a->setTilingScheme(T::SchemeTMS);
    a->setSparse(T::NoSparse);
    a->setSrsSaveEpsg(true);
    // The zooms are set over those of the preparation the retina change asked for.
    ASSERT_TRUE(preparationLanded(a));
    a->setMinGlobalZoom(3);
    a->setMaxGlobalZoom(9);

    const QString path = taskPath("all.vlp");
    save(a, path);
    ASSERT_TRUE(shown.isEmpty()) << shownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(fileText(path).find("1,5"), std::string::npos) << fileText(path);

    auto loaded = load(path);
    TilerService* b = loaded->tiler();
    // Each name is read from both tasks and compared, so the loaded task is held against what the
    // first one really shows and not against the literals above.
    const char* properties[] = {"profile", "tileFormat", "qualityPNG", "qualityJPEG", "qualityWEBP",
                                "storeType", "ignoreAlpha", "backgroundColor", "nodata", "name",
                                "description", "legend", "attribution", "retina", "retinaScale",
                                "resampling", "overviewsResampling", "tilingScheme", "sparse",
                                "srsSaveEpsg"};
    for (const char* property : properties)
        EXPECT_EQ(b->property(property), a->property(property)) << property;
    // The zooms are read from the loaded job itself, where the range must be the 3 to 9 set before
    // saving.
    ZoomRange range;
    ASSERT_EQ(b->job()->zoomRange(&range), 0);
    EXPECT_EQ(range.min.value, 3);
    EXPECT_EQ(range.max.value, 9);
    EXPECT_EQ(b->job()->inputCount(), 1);
}

TEST_F(TaskFileTest, SaveNamesAndRefusals)
{
    auto task = newTask();
    TilerService* tiler = task->tiler();
    tiler->setName(QStringLiteral("plain"));
    settings->setLastTasksPath(QString::fromStdString(folder.path()));

    SCOPED_TRACE("an upper-case suffix gets the lower-case one appended");
    // The suffix check is case-sensitive: upper.VLP does not count as having the suffix and is
    // saved as upper.VLP.vlp.
    save(tiler, taskPath("upper.VLP"));
    EXPECT_TRUE(QFileInfo::exists(taskPath("upper.VLP.vlp")));
    ASSERT_EQ(chooser.requests.size(), 1);
    EXPECT_EQ(chooser.requests.first().caption, QStringLiteral("Save Velmora Engine task"));
    EXPECT_EQ(chooser.requests.first().nameFilter, QStringLiteral("Velmora Engine task (*.vlp)"));
    EXPECT_EQ(chooser.requests.first().parent, nullptr);
    EXPECT_FALSE(chooser.requests.first().confirmOverwrite);  // an existing file is refused, not asked about

    SCOPED_TRACE("an existing file is never overwritten");
    const QString existing = taskPath("existing.vlp");
    std::ofstream(existing.toStdString()) << "keep";
    // The file keeps its content and exactly one message is shown, so the refusal is reported and
    // not silent.
    save(tiler, existing);
    EXPECT_EQ(fileText(existing), "keep");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().title, QStringLiteral("File already exists"));
    EXPECT_EQ(shown.first().text, QStringLiteral("Please select a unique file"));

    SCOPED_TRACE("a cancelled open dialog loads nothing");
    // With no answer prepared the chooser returns nothing, which stands for a dialog the user
    // cancelled.
    chooser.answers.clear();
    EXPECT_FALSE(tiler->loadTask());
}

// SAVE TASK writes on a worker: the call returns before the file's outcome
// comes back, which then says whether it was written, and a write that fails
// is reported naming the file.
TEST_F(TaskFileTest, TheTaskFileIsWrittenOnAWorker)
{
    auto task = newTask();
    TilerService* tiler = task->tiler();
    tiler->setName(QStringLiteral("worker"));
    // The second path lies in a folder that does not exist, so opening the file fails on the
    // worker and not while the path is chosen.
    const struct {
        const char* name;
        QString path;
        bool written;
    } cases[] = {
        {"written", taskPath("worker.vlp"), true},
        {"no such folder", taskPath("gone/worker.vlp"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        // Connected before the save starts, so the signal cannot be missed. The command is called
        // directly here because save() collects the worker's result itself.
        QSignalSpy outcome(tiler, &TilerService::taskFileWritten);
        chooser.answers = {QStringList{c.path}};
        tiler->saveTask();
        EXPECT_EQ(outcome.count(), 0) << "written before the call returned";
        // Waiting turns the event loop, which lets the outcome reach this thread. The signal
        // carries the path and whether the file was written.
        ASSERT_TRUE(outcome.wait(120000));
        EXPECT_EQ(outcome.first().at(0).toString(), c.path);
        EXPECT_EQ(outcome.first().at(1).toBool(), c.written);
        EXPECT_EQ(QFileInfo::exists(c.path), c.written);
        if (c.written) {
            EXPECT_NE(fileText(c.path).find("worker"), std::string::npos);
            EXPECT_TRUE(shown.isEmpty());
        } else {
            // The error message may come later than the signal, so it gets a wait of its own.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 60000));
            EXPECT_TRUE(shown.first().text.contains(QStringLiteral("worker.vlp: Error accessing file.")))
                << shown.first().text.toStdString();
        }
    }
}

TEST_F(TaskFileTest, MissingInputIsReportedWithItsPath)
{
    const std::string present = fixtures::writeRaster(folder.file("present.tif"), 16, 16, 3);
    const std::string missing = folder.file("missing.tif");
    const QString path = taskPath("missing.vlp");
    // Two quoted paths, one on each line and without any options, already make a task file that
    // can be read.
    std::ofstream(path.toStdString()) << TaskFile::quoted(present) << "\n" << TaskFile::quoted(missing) << "\n";

    auto task = load(path);
    // A missing input does not fail the load: the present file stays as the only input, and the
    // missing one is named in the details of a single warning.
    EXPECT_EQ(task->tiler()->job()->inputCount(), 1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().title, QStringLiteral("Some files were not loaded"));
    EXPECT_EQ(shown.first().type, ErrorService::MessageWarning);
    EXPECT_EQ(shown.first().details, QString::fromStdString(missing));
}

TEST_F(TaskFileTest, NoSavedTaskHoldsTheGoogleMapsKey)
{
    // Set before the task is created, so that the new job takes it from the settings.
    settings->setGoogleMapsAPIKey(QStringLiteral("SECRET-MAPS-KEY"));
    auto task = newTask();
    std::string key;
    // Shows that the job really holds the key; otherwise its absence from the saved file would
    // prove nothing.
    ASSERT_EQ(task->tiler()->job()->googleMapsApiKey(&key), 0);
    EXPECT_EQ(key, "SECRET-MAPS-KEY");
    const QString path = taskPath("keyless.vlp");
    save(task->tiler(), path);
    ASSERT_TRUE(QFileInfo::exists(path));
    // Only the beginning of the key is searched for, so a shortened copy of it in the file would
    // be found as well.
    EXPECT_EQ(fileText(path).find("SECRET"), std::string::npos);
    EXPECT_TRUE(task->tiler()->job()->hostingKey().empty());
}

}  // namespace
}  // namespace guitest
