#pragma once
// Stands for the SearchMergeService of the task being edited while no task is
// selected: the pages' view of it, with neutral reads, writes that keep
// nothing, signals that are never emitted and calls that do nothing.

#include "app/placeholders/empty_model.h"
#include "tasks/merge/search_merge_service_interface.h"

class DummySearchMergeService : public EmptyModel<SearchMergeServiceInterface> {
    Q_OBJECT

public:
    explicit DummySearchMergeService(QObject* parent = nullptr);

    int rows() const override { return 0; }
    bool inProgress() const override { return false; }
    QString lastSearch() const override { return QStringLiteral(""); }
    bool active() const override { return false; }

    QHash<int, QByteArray> roleNames() const override;

public slots:
    void setInProgress(bool) override {}
    void setLastSearch(const QString&) override {}
    void setActive(bool) override {}

    // The calls of the pages: nothing happens.
    void cancelSearch() override {}
    void startSearch(const QString&) override {}
};
