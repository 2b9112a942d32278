#pragma once
// A tile set published on a remote server.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>

class RemoteSource : public QObject {
    Q_OBJECT

public:
    explicit RemoteSource(QObject* parent = nullptr);
};
