#pragma once
// Stands for the SearchMergeService of the task being edited while no task is
// selected: the same names for QML, neutral reads, writes that keep nothing,
// signals that are never emitted, calls that do nothing.

#include <QString>

#include "app/placeholders/empty_model.h"

class DummySearchMergeService : public EmptyListModel {
    Q_OBJECT
    Q_PROPERTY(int rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool inProgress READ inProgress WRITE setDummyBool NOTIFY inProgressChanged)
    Q_PROPERTY(QString lastSearch READ lastSearch WRITE setDummyString NOTIFY lastSearchChanged)
    Q_PROPERTY(bool active READ active WRITE setDummyBool NOTIFY activeChanged)

public:
    explicit DummySearchMergeService(QObject* parent = nullptr);

    int rows() const { return 0; }
    bool inProgress() const { return false; }
    QString lastSearch() const { return QStringLiteral(""); }
    bool active() const { return false; }

    QHash<int, QByteArray> roleNames() const override;

signals:
    void rowsChanged();
    void inProgressChanged(bool);
    void lastSearchChanged(const QString&);
    void activeChanged(bool);
    void resultsReady();

public slots:
    void setDummyBool(bool) {}
    void setDummyString(const QString&) {}

    // The calls of the pages: nothing happens, the answers are neutral.
public slots:
    void cancelSearch() {}
    void startSearch(const QString&) {}
};
