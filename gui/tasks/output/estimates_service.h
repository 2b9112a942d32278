#pragma once
// The size and time estimates of one task.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>

class EstimatesService : public QObject {
    Q_OBJECT

public:
    explicit EstimatesService(QObject* parent = nullptr);
};
