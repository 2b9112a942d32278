#pragma once
// The attributes of one output layer.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>

class LayerAttributesService : public QObject {
    Q_OBJECT

public:
    explicit LayerAttributesService(QObject* parent = nullptr);
};
