#pragma once
// The catalogue of coordinate systems.
// For now a stand-in: it finds the services it works with and logs each
// call, doing nothing else.

#include <QObject>

class CloudService;

class CrsdexService : public QObject {
    Q_OBJECT

public:
    explicit CrsdexService(QObject* parent = nullptr);

private:
    CloudService* cloudService_ = nullptr;
};
