#pragma once
// Stands for the MergeTilesService of the task being edited while no task is
// selected: the pages' view of it, with neutral reads, writes that keep
// nothing, signals that are never emitted and calls that do nothing.

#include "app/placeholders/empty_model.h"
#include "tasks/merge/merge_tiles_service_interface.h"

class DummyMergeTilesService : public EmptyModel<MergeTilesServiceInterface> {
    Q_OBJECT

public:
    explicit DummyMergeTilesService(QObject* parent = nullptr);

    int rows() const override { return 0; }
    QString stateMessage() const override { return QStringLiteral(""); }
    bool mergeAborted() const override { return false; }
    bool merging() const override { return false; }
    double done() const override { return 0.0; }
    double total() const override { return 0.0; }
    bool hasSelected() const override { return false; }
    QString liveBounds() const override { return QStringLiteral(""); }
    bool reencode() override { return false; }
    bool sparse() override { return false; }
    QString outputFilename() const override { return QStringLiteral(""); }
    ViewerSource* outputFile() const override { return nullptr; }

    void setStateMessage(const QString&) override {}
    void setMergeAborted(bool) override {}
    void setMerging(bool) override {}
    void setDone(double) override {}
    void setTotal(double) override {}
    void setLiveBounds(const QString&) override {}
    void setReencode(bool) override {}
    void setSparse(bool) override {}
    void setOutputFile(ViewerSource*) override {}

    QHash<int, QByteArray> roleNames() const override;

    // The calls of the pages: nothing happens, the answers are neutral.
public slots:
    void selectAll() override {}
    void openAddDialog() override {}
    void removeSelected() override {}
    void removeAllSources() override {}
    void parseAndStart(const QList<QUrl>&) override {}
    ViewerSource* getSource(int) const override { return nullptr; }
    bool setOutputFile() override { return false; }
    bool checkCanMerge() override { return false; }
    QString inputFormats() const override { return QStringLiteral(""); }
    QString outputDestination() const override { return QStringLiteral(""); }
};
