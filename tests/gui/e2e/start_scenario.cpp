// start: the program starts on the Create Tiles page, which draws.

#include "e2e/screenshots.h"
#include "walkthrough/command_table.h"

namespace {

const CommandRegistration startScenario({QStringLiteral("start"), QString(),
    [](PageDriver& pages, const QStringList&) { return e2e::screenshotPage(pages, QStringLiteral("CreateTilesPage")) ? 0 : 1; }});

}  // namespace
