#pragma once
// The list of attributes to add to an output layer.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>

class VectorLayer;

class AddLayerAttributesService : public QObject {
    Q_OBJECT

public:
    explicit AddLayerAttributesService(QObject* parent = nullptr);

    // Offers the fields of a source layer as attributes to add.
    virtual void addSourceLayerAttributes(VectorLayer* layer);
};
