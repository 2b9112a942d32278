#pragma once
// The list of attributes to add to an output layer.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>

class AddLayerAttributesService : public QObject {
    Q_OBJECT

public:
    explicit AddLayerAttributesService(QObject* parent = nullptr);
};
