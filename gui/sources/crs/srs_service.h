#pragma once
// Coordinate system texts and checks.
// For now a stand-in: it finds the services it works with and logs each
// call, doing nothing else.

#include <QObject>

class ErrorService;

class SRSService : public QObject {
    Q_OBJECT

public:
    explicit SRSService(QObject* parent = nullptr);

private:
    ErrorService* errorService_ = nullptr;
};
