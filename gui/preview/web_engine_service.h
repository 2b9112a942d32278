#pragma once
// The web profile of the preview pages.
// For now a stand-in: it finds the services it works with and logs each
// call, doing nothing else.

#include <QObject>

class CloudService;

class WebEngineService : public QObject {
    Q_OBJECT

public:
    explicit WebEngineService(QObject* parent = nullptr);

private:
    CloudService* cloudService_ = nullptr;
};
