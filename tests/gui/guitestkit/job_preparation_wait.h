#pragma once
// The task's job is prepared off the window's thread: a test that reads the
// figures of a preparation waits for them, on the event, with a generous
// backstop.

#include <QSignalSpy>
#include <QTest>

#include "tasks/tiler_service.h"
#include "testkit/backstop.h"

namespace guitest {

inline constexpr int kPreparationBackstopMs = fixtures::kBackstopMs;

// Waits until no preparation of the task's job is still on its way.
inline bool preparationLanded(TilerService* tiler)
{
    return QTest::qWaitFor([tiler] { return !tiler->preparing(); }, kPreparationBackstopMs);
}

// Prepares the job again, as the output pages do, and waits for its figures.
inline bool reInitAndWait(TilerService* tiler)
{
    tiler->reInit();
    return preparationLanded(tiler);
}

// Asks for the output as NEXT does and waits for the answer: 1 when the
// output was chosen, 0 when refused, -1 when no answer came.
inline int outputChosen(TilerService* tiler)
{
    QSignalSpy answers(tiler, &TilerService::outputFileChosen);
    if (!tiler->setOutputFile()) return 0;
    if (!QTest::qWaitFor([&answers] { return answers.count() > 0; }, kPreparationBackstopMs)) return -1;
    return answers.first().at(0).toBool() ? 1 : 0;
}

}  // namespace guitest
