#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include "app/framework/file_chooser.h"
#include "app/framework/waiting_work.h"
#include "guitestkit/counted_reads.h"
#include "guitestkit/slow_read_gate.h"
#include "job/tiling_job.h"
#include "sources/inputs/list/source_service.h"
#include "support/reports/report_fixture.h"
#include "testkit/gui/scripted_http_server.h"

#include <sys/stat.h>

namespace guitest {
namespace {

// Answers every save dialog with one path and records the requests.
class SaveChooser : public FileChooser {
public:
    explicit SaveChooser(QString path) : path_(std::move(path)) { FileChooser::install(this); }
    ~SaveChooser() override { FileChooser::install(nullptr); }
    QStringList chooseModal(const FileRequest& request) override
    {
        requests.append(request);
        return {path_};
    }
    void chooseAsync(const FileRequest& request, QObject*, Answer answer) override { answer(chooseModal(request)); }
    QList<FileRequest> requests;

private:
    QString path_;
};

// Answers questions NO (messages still OK) while it lives.
struct QuestionsAnsweredNo {
    explicit QuestionsAnsweredNo(ErrorService* errors)
    {
        connection = QObject::connect(errors, &ErrorService::showErrorMessage, errors, [errors](int type) {
            if (type == ErrorService::MessageQuestion) errors->setAnswer(ErrorService::No);
        });
    }
    ~QuestionsAnsweredNo() { QObject::disconnect(connection); }
    QMetaObject::Connection connection;
};

TEST_F(ReportTest, FormChecksRunInOrderAndSendNothing)
{
    struct Case {
        const char* title;
        const char* message;  // null: the default template
        const char* email;
        int type;
        const char* shown;
    };
    const Case cases[] = {
        {"", "Steps", "me@example.org", ErrorService::MessageWarning, "Please, fill in the title."},
        {"Crash", nullptr, "me@example.org", ErrorService::MessageWarning,
         "Please, describe your problem in a description field."},
        {"Crash", "Steps", "", ErrorService::MessageWarning, "Please, fill in your email address."},
        {"Crash", "Steps", "Me@example.org", ErrorService::MessageError,
         "Please, write the email address in a valid format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        report->resetReportValues();
        // A title typed and erased again counts as not filled in.
        report->setProperty("title", QStringLiteral("typed"));
        report->setProperty("title", QString::fromUtf8(c.title));
        report->setProperty("message", c.message ? QString::fromUtf8(c.message) : ReportService::defaultMessage());
        report->setProperty("email", QString::fromUtf8(c.email));
        report->submitReport();
        ASSERT_EQ(shownAfter(1), QStringList{QString::fromUtf8(c.shown)});
    }
    EXPECT_EQ(messages->shown.size(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(endpoint.received().isEmpty());
}

TEST_F(ReportTest, NoTaskReportIsSignedAndSentAfterTheQuestion)
{
    messages.reset();
    {
        QuestionsAnsweredNo no(errors);
        fillForm();
        report->submitReport();
        QCoreApplication::processEvents();
        EXPECT_TRUE(report->reportText().isEmpty());
    }
    messages = std::make_unique<MessageRecorder>(errors);
    QSignalSpy closed(report, &ReportService::closeReportWindow);
    report->init();
    report->submitReport();
    const QStringList shown = shownAfter(2);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], QStringLiteral("The bug report is better with map files.\r\nWould you like to submit your report anyway?"));
    EXPECT_EQ(shown[1], QStringLiteral("Report sent"));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(report->modified());

    ASSERT_EQ(endpoint.received().size(), 1);
    const fixtures::SupportRequest ticket = endpoint.received().first();
    EXPECT_EQ(ticket.request.path(), QByteArray("/support/create-ticket"));
    EXPECT_TRUE(ticket.signatureValid);

    const Namespace identityService;
    const QString expected =
        QStringLiteral("Title: Crash\r\nEmail: me@example.org\r\nCloud email: \r\nIt crashed.\r\n\r\n"
                       "What version of the product are you using? On what operating system?\r\n"
                       "  Velmora Engine 14.1.2-%1 [%2] built on %3\r\n")
            .arg(identityService.buildIter(), identityService.buildNum(), identityService.buildDate()) +
        QStringLiteral("  Operating system: %1\r\n Total memory: %2\r\n System temp location: \r\n")
            .arg(report->os(), report->memory()) +
        QStringLiteral("  UA: TestAgent/1.0\r\n  System GDAL package: %1\r\n  Used drivers: N/A\r\n")
            .arg(report->gdalPackage()) +
        QStringLiteral("  Disk volumes:\r\n%1\r\n\r\nTotal input maps: 0\r\n\r\nPage flow: \r\nPage history: \r\n"
                       "\r\nCommand line arguments: \r\n\r\n")
            .arg(report->diskInfo());
    const QJsonObject body = QJsonDocument::fromJson(ticket.request.body).object();
    QString sentBody = expected;
    sentBody.replace(QLatin1String("\r\n"), QLatin1String("<br>")).replace(QLatin1Char('\n'), QLatin1String("<br>"));
    EXPECT_EQ(body.value(QStringLiteral("body")).toString(), sentBody);
    EXPECT_EQ(body.value(QStringLiteral("requester")).toString(), QStringLiteral("me@example.org"));
    EXPECT_EQ(body.value(QStringLiteral("subject")).toString(), QStringLiteral("Velmora Engine bug report: Crash"));
}

TEST_F(ReportTest, GeoTiffTaskReportCarriesItsInputWithStatistics)
{
    Task* task = taskWithGeoTiff();
    report->init();
    ASSERT_EQ(report->rows(), 1);
    EXPECT_EQ(report->selected(), 0);
    cloud->signIn(QString());
    fillForm();
    report->submitReport();
    ASSERT_EQ(shownAfter(1), QStringList{QStringLiteral("Report sent")});

    // Statistics are in a description made while the report is assembled,
    // not in one the window cached earlier.
    report->resetModel();
    EXPECT_FALSE(report->fileInfo().contains(QStringLiteral("Minimum=")));
    fillForm();
    report->submitReport();
    ASSERT_EQ(shownAfter(1), QStringList{QStringLiteral("Report sent")});
    ASSERT_EQ(endpoint.received().size(), 2);
    const QString text = sentText(0);
    EXPECT_TRUE(text.contains(QStringLiteral("Cloud email: account@example.org<br>")));
    EXPECT_TRUE(text.contains(QStringLiteral("  Used drivers: GTiff<br>")));
    EXPECT_TRUE(text.contains(QStringLiteral("Total input maps: 1<br>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<br>1. file: world.tif<br>Driver: GTiff")));
    EXPECT_TRUE(text.contains(QStringLiteral("Minimum=1")));
    EXPECT_TRUE(text.contains(QStringLiteral("Command line arguments: ")));
    EXPECT_FALSE(sentText(1).contains(QStringLiteral("Minimum=")));
    EXPECT_EQ(task->tiler()->job()->runFlags().reportStatistics, 0);
}

TEST_F(ReportTest, SelectionFollowsRemovedInputs)
{
    taskWithGeoTiff(QStringLiteral("a.tif"));
    taskWithGeoTiff(QStringLiteral("b.tif"));
    report->init();
    ASSERT_EQ(report->rows(), 2);
    report->setSelected(1);
    SourceService* list = tasks->active()->sources();
    list->setSelected(list->getSource(1), 0, false, false);
    list->removeSelectedInputs();
    EXPECT_EQ(report->rows(), 1);
    EXPECT_EQ(report->selected(), 0);
    list->setSelected(list->getSource(0), 0, false, false);
    list->removeSelectedInputs();
    EXPECT_EQ(report->rows(), 0);
    EXPECT_EQ(report->selected(), -1);
    EXPECT_TRUE(report->fileInfo().isEmpty());
}

// The chosen input removed while the form is open. The form reads the
// description again each time the model says it changed (its binding on
// `fileInfo`): it no longer shows the removed input's, at once, and then
// shows the input chosen next once described, or nothing when none is left.
struct RemovedChoice {
    const char* name;
    std::vector<const char*> inputs;  // added in this order: the newest is row 0
    const char* chosen;
    const char* next;  // empty: no input is left
};

void PrintTo(const RemovedChoice& removal, std::ostream* out) { *out << removal.name; }

class RemovedChoiceTest : public ReportTest, public testing::WithParamInterface<RemovedChoice> {};

TEST_P(RemovedChoiceTest, TheFormNoLongerDescribesTheRemovedInput)
{
    const RemovedChoice& removal = GetParam();
    for (const char* name : removal.inputs) taskWithGeoTiff(QString::fromLatin1(name));
    report->init();
    const auto rowOf = [this](const char* name) {
        for (int row = 0; row < report->rows(); ++row)
            if (report->index(row).data().toString() == QLatin1String(name)) return row;
        return -1;
    };
    QObject form;
    QString shown = report->fileInfo();
    QObject::connect(report, &ReportService::fileInfoChanged, &form, [&] { shown = report->fileInfo(); });
    const auto describes = [&shown](const char* name) {
        return shown.startsWith(QStringLiteral("Driver: GTiff/GeoTIFF\n")) &&
               shown.contains(QLatin1Char('/') + QLatin1String(name) + QLatin1Char(' '));
    };
    report->setSelected(rowOf(removal.chosen));
    ASSERT_TRUE(turnUntil([&] { return describes(removal.chosen); })) << shown.toStdString();

    SourceService* list = tasks->active()->sources();
    list->setSelected(list->getSource(rowOf(removal.chosen)), 0, false, false);
    list->removeSelectedInputs();
    ASSERT_EQ(report->rows(), int(removal.inputs.size()) - 1);
    ASSERT_FALSE(describes(removal.chosen)) << shown.toStdString();
    if (*removal.next) {
        EXPECT_TRUE(turnUntil([&] { return describes(removal.next); })) << shown.toStdString();
    } else {
        EXPECT_EQ(report->selected(), -1);
        EXPECT_EQ(shown, QString());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chosen, RemovedChoiceTest,
    testing::Values(RemovedChoice{"FirstOfTwo", {"a.tif", "b.tif"}, "b.tif", "a.tif"},
                    RemovedChoice{"LastOfTwo", {"a.tif", "b.tif"}, "a.tif", "b.tif"},
                    RemovedChoice{"TheOnlyOne", {"a.tif"}, "a.tif", ""}),
    [](const testing::TestParamInfo<RemovedChoice>& info) { return std::string(info.param.name); });

// The held input's description is asked for and the call returns at once,
// busy; SUBMIT waits for it, and the report goes once the file answers,
// with both inputs' descriptions.
TEST_F(HeldInputReportTest, SubmitWaitsForAHeldDescriptionWithoutHoldingTheWindow)
{
    report->setSelected(heldRow);
    EXPECT_EQ(report->fileInfo(), QString());
    EXPECT_TRUE(report->describing());
    fillForm();
    report->submitReport();
    EXPECT_TRUE(report->assembling());
    EXPECT_TRUE(report->reportText().isEmpty());
    // The window's thread turns while the description waits in the file.
    ASSERT_TRUE(turnUntil([this] { return gate.reached(); }));
    EXPECT_TRUE(report->assembling());

    gate.open();
    ASSERT_EQ(shownAfter(1), QStringList{QStringLiteral("Report sent")});
    EXPECT_FALSE(report->assembling());
    ASSERT_EQ(endpoint.received().size(), 1);
    const QString text = sentText(0);
    EXPECT_TRUE(text.contains(QStringLiteral(". file: held.slowread<br>Driver: VelmoraSlowRead/Slow reads for tests<br>")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(". file: world.tif<br>Driver: GTiff/GeoTIFF<br>")));
    EXPECT_TRUE(text.contains(QStringLiteral("Minimum=1, Maximum=200, Mean=42.5, StdDev=3.25<br>")));
    EXPECT_TRUE(report->fileInfo().startsWith(QStringLiteral("Driver: VelmoraSlowRead/")));
}

// Hiding the form drops the report that waits for its inputs: nothing is
// assembled or sent once the file answers, and the description stopped with
// it is not taken: the form opened again describes the input anew, in the
// window and in the report.
TEST_F(HeldInputReportTest, ClosingTheFormDropsTheReportThatWaits)
{
    fillForm();
    report->submitReport();
    ASSERT_TRUE(report->assembling());
    ASSERT_TRUE(turnUntil([this] { return gate.reached(); }));
    report->resetReportValues();
    EXPECT_FALSE(report->assembling());

    gate.open();
    ASSERT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(report->reportText().isEmpty());
    EXPECT_TRUE(messages->shown.isEmpty());

    report->init();
    report->setSelected(heldRow);
    EXPECT_TRUE(turnUntil([this] { return !report->fileInfo().isEmpty(); }));
    EXPECT_TRUE(report->fileInfo().startsWith(QStringLiteral("Driver: VelmoraSlowRead/")));
    fillForm();
    report->submitReport();
    ASSERT_EQ(shownAfter(1), QStringList{QStringLiteral("Report sent")});
    EXPECT_TRUE(sentText(0).contains(QStringLiteral(". file: held.slowread<br>Driver: VelmoraSlowRead/")));
}

// A description dropped with the form while it waited in its file ends
// after the form asked for the input again: the newest request's text is
// the one taken, not the stopped one's, handed over first.
TEST_F(HeldInputReportTest, TheNewestDescriptionIsTakenOnceTheFormOpensAgain)
{
    report->setSelected(heldRow);
    EXPECT_EQ(report->fileInfo(), QString());
    ASSERT_TRUE(turnUntil([this] { return gate.reached(); }));
    report->resetReportValues();
    gate.open();
    // The stopped one has ended; its text waits to be handed over.
    ASSERT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));

    report->init();
    EXPECT_EQ(report->fileInfo(), QString());
    EXPECT_TRUE(report->describing());
    ASSERT_TRUE(turnUntil([this] { return !report->describing(); }));
    EXPECT_TRUE(report->fileInfo().startsWith(QStringLiteral("Driver: VelmoraSlowRead/")))
        << report->fileInfo().toStdString();
}

// A description waiting in its file keeps no other from the window, be it
// the report's (the report's descriptions are made one after another) or
// the one shown before: the input the user looks at goes ahead.
class HeldInputShownTest : public HeldInputReportTest, public testing::WithParamInterface<bool> {};

TEST_P(HeldInputShownTest, AHeldDescriptionKeepsNoOtherFromTheWindow)
{
    const bool askedByReport = GetParam();
    // The newest input is the first row: the held one, ahead of the other.
    ASSERT_EQ(heldRow, 0);
    if (askedByReport) {
        fillForm();
        report->submitReport();
    } else {
        report->setSelected(heldRow);
        EXPECT_EQ(report->fileInfo(), QString());
    }
    ASSERT_TRUE(turnUntil([this] { return gate.reached(); }));
    report->setSelected(1);
    // Seen while the held one still waits: the gate's watchdog opening it
    // would let the GeoTIFF's description through after the held one.
    EXPECT_TRUE(turnUntil([this] { return !report->fileInfo().isEmpty() || !gate.closed(); }));
    EXPECT_TRUE(gate.closed());
    EXPECT_TRUE(report->fileInfo().startsWith(QStringLiteral("Driver: GTiff/GeoTIFF")));
    EXPECT_TRUE(messages->shown.isEmpty());

    report->resetReportValues();
    gate.open();
    EXPECT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
}

INSTANTIATE_TEST_SUITE_P(AskedBy, HeldInputShownTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Report" : "Window");
                         });

// Inputs removed from the list while the report waits for their
// descriptions: the one held in its file no longer holds the report's
// worker, and the one queued behind it is never read; the report goes with
// the input left.
TEST_F(HeldInputReportTest, RemovedInputsDescriptionsAreDropped)
{
    SlowReadGate other{(gateFolder.path() + QStringLiteral("/other")).toStdString()};
    writeGatedRaster((folder.path() + QStringLiteral("/other.slowread")).toStdString(), 64, 64, other);
    SourceService* list = tasks->active()->sources();
    ASSERT_TRUE(list->insertInputSource(folder.path() + QStringLiteral("/other.slowread"), true));
    Source* otherInput = list->sources().first();
    ASSERT_TRUE(turnUntil([otherInput] { return !otherInput->previewLoading(); }));
    other.close();
    // The newest first: the report reads the other, then the held one.
    ASSERT_EQ(report->index(0).data().toString(), QStringLiteral("other.slowread"));
    fillForm();
    report->submitReport();
    ASSERT_TRUE(turnUntil([&other] { return other.reached(); }));

    list->setSelected(otherInput);
    for (Source* source : list->sources())
        if (source->filename() == QStringLiteral("held.slowread")) list->setSelected(source, 1);
    list->removeSelectedInputs();
    ASSERT_EQ(list->rowCount(), 1);
    // Sent while the other still waits: the gate's watchdog opening it
    // would let the report's worker on.
    EXPECT_TRUE(turnUntil([&] { return !messages->shown.isEmpty() || !other.closed(); }));
    EXPECT_TRUE(other.closed());
    EXPECT_FALSE(gate.reached());
    ASSERT_EQ(shownAfter(1), QStringList{QStringLiteral("Report sent")});
    const QString text = sentText(0);
    EXPECT_TRUE(text.contains(QStringLiteral(". file: world.tif<br>"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral(". file: held.slowread")));
    EXPECT_FALSE(text.contains(QStringLiteral(". file: other.slowread")));

    other.open();
    EXPECT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
}

// A task of many small Int16 inputs of the counting driver.
class ManyInputsReportTest : public ReportTest {
protected:
    static constexpr int kInputs = 12;

    void SetUp() override
    {
        ASSERT_TRUE(tasks->newTask());
        SourceService* list = tasks->active()->sources();
        for (int i = 0; i < kInputs; ++i) {
            const QString path = folder.path() + QStringLiteral("/dem%1.counted").arg(i);
            CountedReads::write(path.toStdString(), 48, 32);
            ASSERT_TRUE(list->insertInputSource(path, true));
        }
        ASSERT_TRUE(turnUntil([list] {
            for (Source* source : list->sources())
                if (source->previewLoading()) return false;
            return true;
        }));
        report->init();
        ASSERT_EQ(report->rows(), kInputs);
    }
    void TearDown() override
    {
        reads.release();
        EXPECT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
    }

    // The threads of this process.
    static int threads()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Threads:")) return line.mid(8).trimmed().toInt();
        return -1;
    }

    CountedReads& reads = CountedReads::instance();
};

// SUBMIT reads the inputs one after another, as the console's report does,
// on one worker whatever their number; each section has its statistics.
TEST_F(ManyInputsReportTest, SubmitReadsTheInputsOneAfterAnother)
{
    const int before = threads();
    reads.hold();
    fillForm();
    report->submitReport();
    EXPECT_LE(threads() - before, ReportService::kReportDescribingThreads);
    for (int passed = 0; passed < kInputs; ++passed) {
        ASSERT_TRUE(turnUntil([this, passed] { return reads.entered() > passed; }));
        reads.pass();
    }
    ASSERT_EQ(shownAfter(1), QStringList{QStringLiteral("Report sent")});
    EXPECT_EQ(reads.entered(), kInputs);
    EXPECT_EQ(reads.mostAtOnce(), ReportService::kReportDescribingThreads);
    EXPECT_EQ(sentText(0).count(QStringLiteral("<br>Minimum=7.00, Maximum=7.00, Mean=7.00, StdDev=0.00<br>")), kInputs);
}

// Closing the form drops the descriptions that wait for the worker: they
// are never made.
TEST_F(ManyInputsReportTest, ClosingTheFormDropsTheDescriptionsThatWait)
{
    reads.hold();
    fillForm();
    report->submitReport();
    ASSERT_TRUE(turnUntil([this] { return reads.entered() > 0; }));
    report->resetReportValues();
    reads.pass(-1);
    ASSERT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
    EXPECT_EQ(reads.entered(), 1);
    EXPECT_EQ(reads.running(), 0);
}

// CLOSE while the report waits for a held input: the question holds the
// report, whether the input answers while it shows or only afterwards.
struct CloseCase {
    const char* name;
    ErrorService::UserAnswer answer;
    bool releasedWhileAsked;
    bool sent;
};

class CloseWhileWaitingTest : public HeldInputReportTest, public testing::WithParamInterface<CloseCase> {
protected:
    // No input's description on its way (the selection is put back).
    bool quiet()
    {
        const int selected = report->selected();
        bool none = true;
        for (int row = 0; row < report->rows() && none; ++row) {
            report->setSelected(row);
            none = !report->describing();
        }
        report->setSelected(selected);
        return none;
    }
};

TEST_P(CloseWhileWaitingTest, TheQuestionHoldsTheReportAndItsAnswerDecides)
{
    const CloseCase& c = GetParam();
    messages.reset();
    QStringList shown;
    bool sentWhileAsked = false;
    const QMetaObject::Connection answering = QObject::connect(
        errors, &ErrorService::showErrorMessage, errors, [&](int type, const QString& title, const QString& text) {
            shown.append(text);
            if (title != QStringLiteral("Report modified")) {
                errors->setAnswer(ErrorService::Yes);
                return;
            }
            if (c.releasedWhileAsked) {
                gate.open();
                turnUntil([this] { return quiet(); });
                sentWhileAsked = !report->reportText().isEmpty() || !report->assembling();
            }
            errors->setAnswer(c.answer);
        });
    fillForm();
    report->submitReport();
    ASSERT_TRUE(report->assembling());

    EXPECT_EQ(report->confirmClose(), c.answer == ErrorService::Yes);
    EXPECT_FALSE(sentWhileAsked);
    // NO sends at once a report whose descriptions came meanwhile.
    EXPECT_EQ(report->assembling(), c.answer == ErrorService::No && !c.releasedWhileAsked);
    if (c.answer == ErrorService::Yes) {
        EXPECT_TRUE(quiet()) << "the descriptions being made go with the report";
    }
    gate.open();
    ASSERT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
    if (c.sent) {
        ASSERT_TRUE(turnUntil([&] { return shown.size() >= 2; }));
    }
    QCoreApplication::sendPostedEvents();
    QObject::disconnect(answering);

    QStringList expected{QStringLiteral("Your report has been modified.\r\nDo you want to exit without submitting it?")};
    if (c.sent) expected.append(QStringLiteral("Report sent"));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(endpoint.received().size(), c.sent ? 1 : 0);
    // A report sent clears the form; one dropped was never assembled.
    EXPECT_TRUE(report->reportText().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseWhileWaitingTest,
                         testing::Values(CloseCase{"YesWhileHeld", ErrorService::Yes, false, false},
                                         CloseCase{"YesOnceDescribed", ErrorService::Yes, true, false},
                                         CloseCase{"NoOnceDescribed", ErrorService::No, true, true},
                                         CloseCase{"NoWhileHeld", ErrorService::No, false, true}),
                         [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(ReportTest, FailedTicketIsOfferedAsAFileWithLineFeedsAndTheErrors)
{
    const QString path = folder.path() + QStringLiteral("/report.log");
    SaveChooser chooser(path);
    QSignalSpy closed(report, &ReportService::closeReportWindow);
    const QStringList shown = submitRefused(R"({"errors":[{"message":"<b>Bad</b>"},{"message":"Twice"}]})");
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral(
        "There was an error while submitting a report: <i>&lt;b&gt;Bad&lt;/b&gt;,Twice</i>.<br><br>")))
        << shown[1].toStdString();
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral("</a></b>?")));
    EXPECT_EQ(shown[2], QStringLiteral("Thank you for your report!"));
    ASSERT_EQ(chooser.requests.size(), 1);
    EXPECT_EQ(chooser.requests[0].caption, QStringLiteral("Select an empty file for your report"));
    EXPECT_TRUE(chooser.requests[0].startFolder.endsWith(QStringLiteral("/velmora-engine-report.log")));
    EXPECT_EQ(closed.count(), 1);

    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray content = saved.readAll();
    EXPECT_FALSE(content.contains('\r'));
    EXPECT_TRUE(content.startsWith("Title: Crash\nEmail: me@example.org\n"));
    EXPECT_TRUE(content.endsWith(
        "\nCommand line arguments: \n\n\n\nReport couldn't be submitted, because of the error: <b>Bad</b>, Twice\n\n"));
}

// A place that cannot take the file is named, and the form stays open: a
// FIFO (whose write would wait) and a folder that does not exist.
TEST_F(ReportTest, AReportFileThatCannotBeWrittenIsNamedAndTheFormStays)
{
    const QString fifo = folder.path() + QStringLiteral("/fifo.log");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {fifo, folder.path() + QStringLiteral("/missing/report.log")}) {
        SaveChooser chooser(path);
        QSignalSpy closed(report, &ReportService::closeReportWindow);
        const QStringList shown = submitRefused(R"({"errors":[{"message":"Full"}]})");
        ASSERT_EQ(shown.size(), 3) << path.toStdString();
        EXPECT_EQ(shown[2].toStdString(), QStringLiteral("Cannot open selected file: %1.").arg(path).toStdString());
        EXPECT_EQ(closed.count(), 0);
        EXPECT_FALSE(QFileInfo(path).isFile());
    }
}

TEST_F(ReportTest, FeedbackIsSignedWhenAnonymousAndCarriesTheTokenWhenSignedIn)
{
    report->setFeedbackName(QStringLiteral("Ann"));
    report->setFeedbackEmail(QStringLiteral("Ann@example.org"));
    report->setFeedbackMessage(QStringLiteral("Nice"));
    report->submitFeedback();
    EXPECT_EQ(shownAfter(1), QStringList{QStringLiteral("Please enter email address in a valid format.")});

    const QString appInfo = QStringLiteral("Velmora Engine 14.1.2");
    report->setFeedbackEmail(QStringLiteral("ann@example.org"));
    QSignalSpy progress(report, &ReportService::sendingInProgressChanged);
    QSignalSpy closed(report, &ReportService::closeFeedbackDialog);
    report->submitFeedback();
    EXPECT_TRUE(report->sendingInProgress());
    EXPECT_EQ(shownAfter(1), QStringList{QStringLiteral("Thank you for your feedback.")});
    EXPECT_EQ(progress.count(), 2);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(report->feedbackMessage().isEmpty());

    cloud->signIn(QString());
    report->setFeedbackMessage(QStringLiteral("Signed"));
    report->submitFeedback();
    EXPECT_EQ(shownAfter(1), QStringList{QStringLiteral("Thank you for your feedback.")});

    ASSERT_EQ(endpoint.received().size(), 2);
    const fixtures::SupportRequest anonymous = endpoint.received()[0];
    const fixtures::SupportRequest signedIn = endpoint.received()[1];
    EXPECT_TRUE(anonymous.signatureValid);
    EXPECT_EQ(anonymous.request.body,
              QStringLiteral("{\"message\":\"Nice\\n\\nAnn\\nann@example.org\\n%1\",\"product\":\"engine\"}")
                  .arg(appInfo)
                  .toUtf8());
    EXPECT_TRUE(signedIn.tokenValid);
    EXPECT_EQ(signedIn.request.headers.value("user-agent"), QByteArray("Velmora Engine/14.1.2"));
    EXPECT_EQ(QJsonDocument::fromJson(signedIn.request.body).object().value(QStringLiteral("message")).toString(),
              QStringLiteral("Signed\n\n") + appInfo);
    EXPECT_TRUE(signedIn.request.body.contains("\n    \"message\""));
}

TEST_F(ReportTest, RefusedFeedbackAsksToTryAgainAndKeepsTheForm)
{
    cloud->token = QStringLiteral("stale-token");
    cloud->signIn(QString());
    report->setFeedbackMessage(QStringLiteral("Nice"));
    report->submitFeedback();
    EXPECT_EQ(shownAfter(1), QStringList{QStringLiteral("Your feedback couldn't be sent. Please try again later.")});
    EXPECT_EQ(report->feedbackMessage(), QStringLiteral("Nice"));
    EXPECT_FALSE(report->sendingInProgress());
}

// The feedback endpoint is a scripted server of the test's own.
struct FeedbackServer {
    fixtures::ScriptedHttpServer server;
};

class FeedbackAnswerTest : public FeedbackServer, public ReportTest {
protected:
    FeedbackAnswerTest() : ReportTest(server.origin()) {}
};

// An answer that never ends is refused past the cloud's bound, and the
// message says so beside the request to try again; the form is kept.
TEST_F(FeedbackAnswerTest, AnAnswerThatNeverEndsIsRefusedSayingItWasTooLarge)
{
    server.route(QStringLiteral("/support/feedback"), fixtures::ScriptedReply::endless("{\"ok\": \""));
    cloud->signIn(QString());
    report->setFeedbackMessage(QStringLiteral("Nice"));
    report->submitFeedback();
    EXPECT_EQ(shownAfter(1),
              QStringList{QStringLiteral("Your feedback couldn't be sent. Please try again later.\nThe answer of "
                                         "%1 was too large (more than 1 MB) and was refused")
                              .arg(server.origin(QStringLiteral("/support/feedback")))});
    EXPECT_LT(server.streamedBytesSent(), 16 * 1024 * 1024);
    EXPECT_EQ(report->feedbackMessage(), QStringLiteral("Nice"));
}

}  // namespace
}  // namespace guitest
