#pragma once
// Search within the tile sets of a merge task.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>

class SearchMergeService : public QObject {
    Q_OBJECT

public:
    explicit SearchMergeService(QObject* parent = nullptr);
};
