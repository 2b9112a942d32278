#pragma once
// The tile sets of one merge task.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>

class MergeTilesService : public QObject {
    Q_OBJECT

public:
    explicit MergeTilesService(QObject* parent = nullptr);
};
