#pragma once
// Stands for the SearchSourceService of the task being edited while no task is
// selected: the pages' view of it, with an empty table, neutral reads, writes
// that keep nothing, signals that are never emitted and calls that do nothing.

#include <QString>

#include "app/placeholders/empty_model.h"
#include "sources/inputs/list/search_source_service_interface.h"

class DummySearchSourceService : public EmptyTable<SearchSourceServiceInterface> {
    Q_OBJECT

public:
    explicit DummySearchSourceService(QObject* parent = nullptr);

    int rows() const override { return 0; }
    bool inProgress() const override { return false; }
    QString lastSearch() const override { return QStringLiteral(""); }
    bool active() const override { return false; }

    QHash<int, QByteArray> roleNames() const override;

public slots:
    void startSearch(const QString&) override {}
    void setInProgress(bool) override {}
    void setLastSearch(const QString&) override {}
    void setActive(bool) override {}
    void cancelSearch() override {}
};
