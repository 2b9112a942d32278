#pragma once
// What a task's report, usage events and default upload title say about it,
// read from its services by workflow. The services of the merge, estimates,
// vector output and the inputs' details are read through their published
// properties and invokable methods, so that a service not yet offering one
// gives the neutral value.

#include <QString>
#include <QStringList>
#include <QVariantMap>

class Task;

class TaskReport {
public:
    explicit TaskReport(const Task& task) : task_(task) {}

    QString inputSection() const;
    QString taskTypeSection() const;
    QString outputSettingsSection() const;
    QString inputFilesSection() const;
    // The template of a status section with its placeholders filled.
    QString fillSection(int section, const QString& text) const;

    // The file a render or merge writes, or the tile set an upload sends.
    QString outputFilePath() const;
    QString uploadSourceBasename() const;

    QVariantMap analyticsParams() const;
    QVariantMap analyticsMetrics() const;
    QVariantMap analyticsResult(bool appQuit) const;

private:
    int inputCount() const;
    QString inputSizeText() const;
    QStringList inputPaths() const;
    QString processedFileName() const;
    QString cloudTypeName() const;
    void addRenderParams(QVariantMap& params) const;
    void addRenderMetrics(QVariantMap& metrics) const;
    QString uploadOption(bool allowed) const;

    const Task& task_;
};
