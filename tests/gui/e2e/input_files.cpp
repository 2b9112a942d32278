/*
 * Writes the small files that scenarios feed to the program and lists one of them on a new task. A
 * held raster names its gate file, and that file's mere existence is the signal: closeGate() makes
 * it, openGate() removes it, and gateReached() looks for a marker beside it.
 */
#include "e2e/input_files.h"

#include <fstream>

#include <QAbstractItemModel>
#include <QFile>
#include <QTextStream>
#include <QUrl>

#include "e2e/steps.h"
#include "e2e/workflow_steps.h"
#include "tools/main_thread_guard/driver_scope.h"
#include "walkthrough/page_driver.h"

namespace e2e {

// The file is one line of text, such as "64 64 0 0 /tmp/gate". The temporary stream closes at the
// end of the statement, so the file is complete on return.
void writeHeldRaster(const QString& path, const QString& gate, int width, int height)
{
    const DriverFileScope driver;  // the scenario's own file
    std::ofstream(QFile::encodeName(path).constData())
        << width << ' ' << height << " 0 0 " << QFile::encodeName(gate).constData();
}

void closeGate(const QString& gate)
{
    const DriverFileScope driver;  // the scenario's own file
    std::ofstream(QFile::encodeName(gate).constData()) << "closed";
}

// Harmless when the gate is already gone, so it may be called twice.
void openGate(const QString& gate) { QFile::remove(gate); }

bool gateReached(const QString& gate)
{
    const DriverFileScope driver;  // the scenario's own file
    return QFile::exists(gate + QStringLiteral(".reached"));
}

bool writePoints(const QString& path)
{
    const DriverFileScope driver;  // the scenario's own file
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    // The temporary text stream flushes into the file as it is destroyed, before the file closes.
    QTextStream(&file) << R"({"type": "FeatureCollection", "features": [{"type": "Feature",
        "properties": {"name": "spring"}, "geometry": {"type": "Point", "coordinates": [14.5, 50.1]}}]})";
    return true;
}

bool listedOnNewTask(PageDriver& pages, const QString& path)
{
    if (!shown(pages, QStringLiteral("createTilesButton")) || !pages.click(QStringLiteral("createTilesButton")) ||
        !shown(pages, QStringLiteral("InputPage")) ||
        !pages.drop(QStringLiteral("inputDropArea"), {QUrl::fromLocalFile(path)}))
        return false;
    auto* sources = qobject_cast<QAbstractItemModel*>(pages.windowObject("sources"));
    QObject* loading = pages.windowObject("loading");
    // A missing list counts as not listed and runs into the timeout.
    return check(pages.waitFor([&] { return sources && sources->rowCount() == 1 &&
                                            !loading->property("isLoading").toBool(); }, stepTimeoutMs),
                 QStringLiteral("the input is listed"));
}

}  // namespace e2e
