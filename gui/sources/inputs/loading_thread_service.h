#pragma once
// The background loader of one task's inputs and task files.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>

class LoadingThreadService : public QObject {
    Q_OBJECT

public:
    explicit LoadingThreadService(QObject* parent = nullptr);
    Q_INVOKABLE virtual void abort(bool quitApp = false);
};
