// The report's text: the machine, the program, the pages, the task's
// estimates and rendering figures, its options and its inputs.

#include <string>

#include <QLocale>

#include "app/identity/app_identity.h"
#include "app/identity/namespace.h"
#include "app/pages/page_history_service.h"
#include "cloud/cloud_service.h"
#include "job/tasks/task_file.h"
#include "job/tiling_job.h"
#include "sources/inputs/list/source_service.h"
#include "sources/inputs/source/source.h"
#include "support/reports/report_service.h"
#include "tasks/output/estimates_service.h"
#include "tasks/render_service.h"
#include "tasks/task.h"
#include "tasks/tiler_service.h"

namespace {

// Prints the fewest digits that read back as the same double, with a point as decimal mark
// whatever the user's locale: 0.1 gives "0.1", not "0.10000000000000001".
QString number(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

}  // namespace

// The task as the core's task-file writer would write it, made in memory:
// no file is written and read back on the window's thread. The writer prints
// numbers under the calling thread's C locale; nothing here touches the
// process-wide locale.
void ReportService::loadArguments()
{
    QString text;
    if (task_) {
        const TilingJob* job = task_->tiler()->job();
        std::string written;
        ErrorInfo error;
        // toText returns 0 on success. After a failure the placeholder stands in for the
        // arguments, so the report can still be sent; the second argument of tr() only tells
        // translators the context.
        if (TaskFile::toText(*job, &written, &error) != 0) {
            text = tr(" -- cannot get arguments -- ", "default arguments");
        } else {
            text = QString::fromStdString(written);
            // Puts the whole task on one line of the report: "a\nb" becomes "a b". The output path
            // is added after this step, so its own characters stay unchanged.
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            std::string output;
            if (job->outputPath(&output) == 0)
                text.prepend(QStringLiteral(" -o %1 ").arg(QString::fromStdString(output)));
        }
    }
    setArguments(text);
}

// assembleReport prints the stored folder without calling this method, so the report shows the
// value of the last call. Without a task the folder is empty.
void ReportService::loadWorkingDir()
{
    setTilerWorkingDir(task_ ? QString::fromStdString(task_->tiler()->job()->workDirectory()) : QString());
}

QString ReportService::userAgent() const { return userAgentSource_ ? userAgentSource_() : QString(); }

QString ReportService::productLine() const
{
    // One arg() call with all values fills the places in a single pass, so a "%" in a value is
    // left alone. Without a namespace its three values stay empty: version 1.2 then reads "1.2- []
    // built on ".
    return QStringLiteral("  %1 %2-%3 [%4] built on %5\r\n")
        .arg(identity::productName, identity::version, namespace_ ? namespace_->buildIter() : QString(),
             namespace_ ? namespace_->buildNum() : QString(), namespace_ ? namespace_->buildDate() : QString());
}

QString ReportService::estimatesText() const
{
    // The test for a task must come first, as the others go through it. An empty result leaves no
    // gap in the report, because the section brings its own leading line break.
    if (!task_ || task_->tiler()->vectorConversion() || task_->estimates()->initState()) return {};
    const EstimatesService* estimates = task_->estimates();
    return QStringLiteral("\r\nEstimates: \r\n") +
           QStringLiteral("  Tiles: %1\r\n").arg(estimates->estimatedTiles()) +
           QStringLiteral("  Resolution at max zoom: %1\r\n").arg(number(estimates->resolutionAtMaxZoom())) +
           QStringLiteral("  Resolution at max zoom (latitude): %1\r\n")
               .arg(number(estimates->resolutionAtMaxZoomLatitude())) +
           QStringLiteral("  Size: %1 MB\r\n").arg(number(estimates->estimatedSize())) +
           QStringLiteral("  Time: %1 s\r\n").arg(number(estimates->estimatedTime()));
}

QString ReportService::renderStatsText() const
{
    // Like the estimates, this section is left out whole when there are no figures, instead of
    // printing zeros that could pass for results.
    if (!renderService_ || !renderService_->hasRenderStats()) return {};
    return QStringLiteral("\r\nRendering stats: \r\n") +
           QStringLiteral("  Tiles: %1\r\n").arg(renderService_->renderedTiles(false)) +
           QStringLiteral("  Size: %1 MB\r\n").arg(number(renderService_->renderedSizeMB(false))) +
           QStringLiteral("  Time: %1 s\r\n").arg(renderService_->elapsedSeconds());
}

// Every row's description is cached by now (describeEveryRow): those made
// for the report carry the band statistics, those the window had asked for
// earlier are used as they are.
QString ReportService::fileSections()
{
    if (!task_) return {};
    QString text;
    for (int i = 0; i < rowCount(); ++i) {
        const Source* source = sourceAt(i);
        // Rows are numbered from 1, and a row without a source still gets its entry, so the
        // numbers match the list. Filling all places at once matters for file names: with chained
        // arg() calls the "%3" in "map%3.tif" would be replaced by the description.
        text += QStringLiteral("%1. file: %2\r\n%3\r\n")
                    .arg(QString::number(i + 1), source ? source->filename() : QString(),
                         source ? descriptions_.value(source->uid()) : QString());
    }
    return text;
}

// Builds the text from the current members and services; a service that is absent leaves its value
// empty but keeps the label. It can't be const, since loadArguments stores its result. Lines end
// in CR LF: ticketBody turns these into "<br>", and saveReportFile into LF.
QString ReportService::assembleReport()
{
    QString text;
    text += QStringLiteral("Title: %1\r\n").arg(title_);
    text += QStringLiteral("Email: %1\r\n").arg(email_);
    text += QStringLiteral("Cloud email: %1\r\n").arg(cloudService_ ? cloudService_->email() : QString());
    text += QStringLiteral("%1\r\n\r\n").arg(message_);
    text += QStringLiteral("What version of the product are you using? On what operating system?\r\n");
    text += productLine();
    text += QStringLiteral("  Operating system: %1\r\n Total memory: %2\r\n System temp location: %3\r\n")
                .arg(os_, memory_, tilerWorkingDir_);
    text += QStringLiteral("  UA: %1\r\n").arg(userAgent());
    text += QStringLiteral("  System GDAL package: ") + gdalPackage_ + QStringLiteral("\r\n");
    // "N/A" means there is no task; a task whose format list is empty prints nothing after the
    // colon.
    text += QStringLiteral("  Used drivers: %1\r\n")
                .arg(task_ ? task_->sources()->inputFormats().join(QStringLiteral(", ")) : QStringLiteral("N/A"));
    text += QStringLiteral("  Disk volumes:\r\n%1\r\n\r\n").arg(diskInfo_);
    text += QStringLiteral("Total input maps: %1\r\n\r\n").arg(rowCount());
    text += QStringLiteral("Page flow: %1\r\n").arg(pageHistoryService_ ? pageHistoryService_->pageFlowText() : QString());
    text += QStringLiteral("Page history: %1\r\n")
                .arg(pageHistoryService_ ? pageHistoryService_->pageHistoryText() : QString());
    text += estimatesText();
    text += renderStatsText();
    // Has to run before the next line reads arguments_, so that the report shows the task as it is
    // now and not as it was at an earlier call.
    loadArguments();
    text += QStringLiteral("\r\nCommand line arguments: %1\r\n").arg(arguments_) + QStringLiteral("\r\n");
    text += fileSections();
    return text;
}
