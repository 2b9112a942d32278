#pragma once
// One input of a task.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>

class Source : public QObject {
    Q_OBJECT

public:
    explicit Source(QObject* parent = nullptr);
};
