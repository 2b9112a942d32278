#pragma once
// What the pages see of a task's input search: the table of matching inputs,
// its row count, the text and state of the search, and the calls that start
// and cancel one. The SearchSourceService gives it for the task being edited;
// a placeholder gives it while no task is selected.

#include <QAbstractTableModel>
#include <QString>

class SearchSourceServiceInterface : public QAbstractTableModel {
    Q_OBJECT
    Q_PROPERTY(int rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool inProgress READ inProgress WRITE setInProgress NOTIFY inProgressChanged)
    Q_PROPERTY(QString lastSearch READ lastSearch WRITE setLastSearch NOTIFY lastSearchChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    using QAbstractTableModel::QAbstractTableModel;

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
    void scrollFileList(int index);

public slots:
    virtual void startSearch(const QString& string) = 0;
    virtual void setInProgress(bool inProgress) = 0;
    virtual void setLastSearch(const QString& lastSearch) = 0;
    virtual void setActive(bool active) = 0;
    virtual void cancelSearch() = 0;
};
