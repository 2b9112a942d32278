#pragma once
// The list of source layers to add to an output layer.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>

class AddSourceLayerService : public QObject {
    Q_OBJECT

public:
    explicit AddSourceLayerService(QObject* parent = nullptr);
};
