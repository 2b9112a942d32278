#pragma once
// The zoom levels of one task.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>

class ZoomService : public QObject {
    Q_OBJECT

public:
    explicit ZoomService(QObject* parent = nullptr);
};
