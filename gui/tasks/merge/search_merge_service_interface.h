#pragma once
// What the pages see of the search within a merge task's tile sets: the
// matches as rows, whether a search runs, its text, whether the matches
// replace the list, and the calls that start and cancel it. The
// SearchMergeService gives it for the task being edited; a placeholder gives
// it while no task is selected.

#include <QAbstractListModel>
#include <QString>

class SearchMergeServiceInterface : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool inProgress READ inProgress WRITE setInProgress NOTIFY inProgressChanged)
    Q_PROPERTY(QString lastSearch READ lastSearch WRITE setLastSearch NOTIFY lastSearchChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    virtual int rows() const = 0;
    virtual bool inProgress() const = 0;
    virtual QString lastSearch() const = 0;
    virtual bool active() const = 0;

signals:
    void rowsChanged();
    void inProgressChanged(bool inProgress);
    void lastSearchChanged(const QString& lastSearch);
    void activeChanged(bool active);
    void resultsReady();

public slots:
    virtual void startSearch(const QString& string) = 0;
    virtual void setInProgress(bool inProgress) = 0;
    virtual void setLastSearch(const QString& lastSearch) = 0;
    virtual void setActive(bool active) = 0;
    virtual void cancelSearch() = 0;
};
