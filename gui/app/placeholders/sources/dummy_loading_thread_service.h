#pragma once
// Stands for the LoadingThreadService of the task being edited while no task is
// selected: the same names for QML, neutral reads, writes that keep nothing,
// signals that are never emitted, calls that do nothing.

#include <QObject>

class DummyLoadingThreadService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading WRITE setDummyBool NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isCancelling READ isCancelling WRITE setDummyBool NOTIFY isCancellingChanged)

public:
    explicit DummyLoadingThreadService(QObject* parent = nullptr);

    bool isLoading() const { return false; }
    bool isCancelling() const { return false; }

    Q_INVOKABLE void abort(bool quitApp = false);

signals:
    void isLoadingChanged(bool isLoading, int fullModal = 0);
    void isCancellingChanged(bool);

public slots:
    void setDummyBool(bool) {}
};
