// estimates TASK.vlp: opens the saved task, walks to the Output Settings
// page and prints its estimates:
// "estimates: tiles=N size=S time=T resolution=R latitude=L".

#include <iostream>

#include "tasks/output/estimates_service.h"
#include "walkthrough/command_table.h"
#include "walkthrough/output_page_walk.h"
#include "walkthrough/page_driver.h"

namespace {

// Fixed notation with six decimals, never an exponent: 0.5 gives "0.500000".
std::string sixDecimals(double value) { return QString::number(value, 'f', 6).toStdString(); }

int printEstimates(PageDriver& pages)
{
    pages.settle(100);
    auto* estimates = qobject_cast<EstimatesService*>(pages.windowObject("estimates"));
    // Without the service nothing is printed and the status is 1.
    if (!estimates) return 1;
    std::cout << "estimates: tiles=" << estimates->estimatedTiles() << " size=" << sixDecimals(estimates->estimatedSize())
              << " time=" << sixDecimals(estimates->estimatedTime())
              << " resolution=" << sixDecimals(estimates->resolutionAtMaxZoom())
              << " latitude=" << sixDecimals(estimates->resolutionAtMaxZoomLatitude()) << '\n';
    // The line ends in '\n', which need not flush, so this hands it on at once to a program
    // reading the output.
    std::cout.flush();
    return 0;
}

int runEstimates(PageDriver& pages, const QStringList& arguments)
{
    // The arguments go on unread; the lambda binds the pages so that the walk can call the
    // printing without parameters.
    return onOutputSettings(pages, arguments, [&pages] { return printEstimates(pages); });
}

// Constructing this object adds the command to the table during static initialisation, before
// find() looks it up.
const CommandRegistration estimatesCommand({QStringLiteral("estimates"), QStringLiteral("TASK.vlp"), runEstimates});

}  // namespace
