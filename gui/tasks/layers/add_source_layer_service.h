#pragma once
// The list of source layers to add to an output layer.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>

class Source;
class VectorLayer;

class AddSourceLayerService : public QObject {
    Q_OBJECT

public:
    explicit AddSourceLayerService(QObject* parent = nullptr);

    // Offers a source layer of an input to the list.
    virtual void addSourceLayer(Source* source, VectorLayer* layer);
    // Takes every layer of the input out of the list.
    virtual void removeSource(Source* source);
};
