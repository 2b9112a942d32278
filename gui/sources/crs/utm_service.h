#pragma once
// UTM zone look-up.
// For now a stand-in: it finds the services it works with and logs each
// call, doing nothing else.

#include <QObject>

class ErrorService;

class UTMService : public QObject {
    Q_OBJECT

public:
    explicit UTMService(QObject* parent = nullptr);

private:
    ErrorService* errorService_ = nullptr;
};
