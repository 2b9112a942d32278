// The inputs' descriptions, made off the window's thread: a description
// opens the input's file again and, for the report, reads every band that
// is not Byte whole; a file on a share that stopped answering would hold
// the window for good. The facts of the input record are taken here, the
// file is read by a few workers (`describers_`: the report's descriptions
// one after another, the one the window shows ahead of them), and the text
// reaches the form by a queued call. The newest request for an input is the
// one whose text is taken: one that comes after the cache was cleared or
// the input left is dropped, and one still waiting for a worker is not made.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QSet>

#include "app/framework/bounded_work.h"
#include "job/inputs/input.h"
#include "job/reports/info_report.h"
#include "sources/inputs/list/source_service.h"
#include "sources/inputs/source/source.h"
#include "support/reports/report_service.h"
#include "tasks/task.h"

Source* ReportService::sourceAt(int row) const { return task_ ? task_->sources()->getSource(row) : nullptr; }

QString ReportService::description(int row)
{
    const Source* source = sourceAt(row);
    if (!source) return {};
    const auto cached = descriptions_.constFind(source->uid());
    if (cached != descriptions_.constEnd()) return *cached;
    requestDescription(*source, false, row == selected_);
    return descriptions_.value(source->uid());
}

bool ReportService::describing() const
{
    const Source* source = sourceAt(selected_);
    return source && describing_.contains(source->uid());
}

// One on its way already is the one taken, as a cached one would be: shown,
// it goes ahead of those that wait.
void ReportService::requestDescription(const Source& source, bool statistics, bool shown)
{
    const QString uid = source.uid();
    if (const auto found = describing_.constFind(uid); found != describing_.constEnd()) {
        if (shown) describers_.hurry(found->get());
        return;
    }
    const Input* input = source.input();
    if (!input) {
        descriptions_.insert(uid, QString());
        return;
    }
    InputReportFacts facts = inputReportFacts(*input);
    facts.statistics = facts.statistics || statistics;
    auto stop = std::make_shared<std::atomic_bool>(false);
    describing_.insert(uid, stop);
    emit describingChanged();
    postBounded(
        describers_, stop.get(), shown, this,
        [facts = std::move(facts), stop] {
            const std::optional<std::string> text = printInputReport(facts, [stop] { return stop->load(); });
            return text ? QString::fromStdString(*text) : QString();
        },
        [this, uid, stop](const QString& text) { takeDescription(uid, stop, text); });
}

void ReportService::takeDescription(const QString& uid, const StopFlag& request, const QString& text)
{
    const auto found = describing_.constFind(uid);
    if (found == describing_.constEnd() || *found != request) return;
    describing_.erase(found);
    descriptions_.insert(uid, text);
    emit describingChanged();
    emit fileInfoChanged();
    continueSubmission();
}

void ReportService::dropDescription(const QString& uid)
{
    const auto found = describing_.constFind(uid);
    if (found == describing_.constEnd()) return;
    (*found)->store(true);
    describers_.drop(found->get());
    describing_.erase(found);
    emit describingChanged();
}

void ReportService::dropDescriptions()
{
    if (describing_.isEmpty()) return;
    std::vector<BoundedWork::Key> keys;
    for (const StopFlag& stop : std::as_const(describing_)) {
        stop->store(true);
        keys.push_back(stop.get());
    }
    describers_.drop(keys);
    describing_.clear();
    emit describingChanged();
}

void ReportService::dropLeavingDescriptions(int first, int last)
{
    QSet<QString> staying;
    for (int row = 0; row < rowCount(); ++row) {
        if (row >= first && row <= last) continue;
        if (const Source* source = sourceAt(row)) staying.insert(source->uid());
    }
    for (int row = first; row <= last; ++row) {
        const Source* source = sourceAt(row);
        if (source && !staying.contains(source->uid())) dropDescription(source->uid());
    }
}

bool ReportService::describeEveryRow()
{
    bool complete = true;
    for (int row = 0; row < rowCount(); ++row) {
        const Source* source = sourceAt(row);
        if (!source || descriptions_.contains(source->uid())) continue;
        requestDescription(*source, true, false);
        complete = complete && descriptions_.contains(source->uid());
    }
    return complete;
}

void ReportService::setAssembling(bool assembling)
{
    if (assembling == assembling_) return;
    assembling_ = assembling;
    emit assemblingChanged();
}

void ReportService::continueSubmission()
{
    if (!assembling_ || closeAsked_ || !describeEveryRow()) return;
    setAssembling(false);
    sendReport();
}
