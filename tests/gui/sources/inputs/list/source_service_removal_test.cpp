/*
 * Takes rows out of the input list three ways, the selected ones, the newest ones or all of them,
 * and compares the rows, the selection and the signals afterwards. Rows from addRows stand newest
 * first and start out selected, so a test either replaces that selection or relies on it. Removals
 * asked for on a worker thread finish only while the interface thread handles its events, and a
 * running count shows whether a model was changed from the wrong thread.
 */
#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include "sources/inputs/list/input_list_fixture.h"
#include "sources/inputs/loading/interface_thread.h"

namespace {

using guitest::InputListTest;

TEST_F(InputListTest, RemovalsKeepTheModelConsistent)
{
    QAbstractItemModelTester tester(list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy removedUids(list, &SourceService::removedSourceUid);
    const QList<Source*> made = list->addRows(6);  // rows: made[5] .. made[0]

    // The plain call replaces the selection addRows left, and the 1 in the next adds to it, so
    // just made[1] and made[3] go.
    list->setSelected(made[1]);
    list->setSelected(made[3], 1);
    list->removeSelectedInputs();
    EXPECT_EQ(list->rows(), 4);
    EXPECT_EQ(list->numSelected(), 0);
    EXPECT_EQ(list->firstSelected(), nullptr);
    EXPECT_EQ(list->sources(), (QList<Source*>{made[5], made[4], made[2], made[0]}));
    EXPECT_EQ(list->firstSource(), made[5]);
    EXPECT_EQ(removedUids.size(), 2);

    // A cancelled load takes back its newest rows.
    list->setSelected(made[0]);
    // The newest rows are the top ones: made[5] and made[4] go, and the selected made[0] survives.
    list->rollBackInputs(2);
    EXPECT_EQ(list->sources(), (QList<Source*>{made[2], made[0]}));
    EXPECT_EQ(list->firstSelected(), made[0]);

    list->removeAllInputs(false);
    EXPECT_EQ(list->rows(), 0);
    EXPECT_EQ(list->firstSource(), nullptr);
    EXPECT_EQ(list->maxNatMaxTz(), -1);
}

// Emptying the list this way emits removedSource for each of the three rows but no
// removedSourceUid, unlike the partial removal above, which emits one per removed row.
TEST_F(InputListTest, RemovingEverySelectedInputRemovesAll)
{
    QSignalSpy removed(list, &SourceService::removedSource);
    QSignalSpy removedUids(list, &SourceService::removedSourceUid);
    list->addRows(3);
    list->removeSelectedInputs();
    EXPECT_EQ(list->rows(), 0);
    EXPECT_EQ(removed.size(), 3);
    EXPECT_EQ(removedUids.size(), 0);
}

// The loading thread's removals run on the interface thread, the loading
// thread waiting for them; a change made straight from another thread is
// caught.
TEST_F(InputListTest, ModelsChangeOnlyOnTheInterfaceThread)
{
    QAbstractItemModelTester tester(list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QList<Source*> made = list->addRows(4);
    const int before = modelThreadViolations();
    bool done = false;
    QThread* worker = QThread::create([&] {
        list->rollBackInputs(1);
        list->removeAllInputs(true);
        done = true;
    });
    // Events must be handled while waiting: a bare wait() would block the very thread the worker's
    // removals need, and neither would end.
    worker->start();
    while (!worker->wait(10)) QCoreApplication::processEvents();
    delete worker;
    EXPECT_TRUE(done);
    EXPECT_EQ(list->rows(), 0);
    EXPECT_EQ(modelThreadViolations(), before);

    list->addRows(1);
    QThread* stray = QThread::create([&] { list->clearSelection(false); });
    stray->start();
    stray->wait();
    delete stray;
    EXPECT_EQ(modelThreadViolations(), before + 1);
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("outside its thread")), 1);
}

}  // namespace
