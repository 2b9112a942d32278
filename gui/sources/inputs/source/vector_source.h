#pragma once
// The vector part of one input: links the core's vector input (its source
// layers and feature counts) to the task's layer models, and gives the input
// list its layer and feature counts and a short summary.

#include <QObject>
#include <QString>

class Source;
class SourceTask;
class VectorInput;

class VectorSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(int minZoom READ minZoom WRITE setMinZoom NOTIFY minZoomChanged)
    Q_PROPERTY(int maxZoom READ maxZoom WRITE setMaxZoom NOTIFY maxZoomChanged)

public:
    // Works with the layer models of the running task (`useRunningTask`) or of
    // the active one; none when there is no such task.
    explicit VectorSource(QObject* parent = nullptr, bool useRunningTask = false);

    // Binds to the Source and, when it has an input, to its vector input.
    void setSource(Source* source);
    // Offers every source layer to the task's addable layers and attributes.
    void registerLayers();
    // Takes every source layer out of the task's output layers and the
    // addable layers.
    void removeLayers();

    int layerCount() const;
    qint64 featureCount() const;
    // "<layers> l, <features> fts".
    QString summary() const;

    Source* source() const { return source_; }
    VectorInput* vectorInput() const { return vectorInput_; }
    int minZoom() const { return minZoom_; }
    int maxZoom() const { return maxZoom_; }

public slots:
    void setMinZoom(int minZoom);
    void setMaxZoom(int maxZoom);

signals:
    void minZoomChanged();
    void maxZoomChanged();

private:
    Source* source_ = nullptr;
    VectorInput* vectorInput_ = nullptr;
    SourceTask* task_ = nullptr;
    int minZoom_ = 0;
    int maxZoom_ = 0;
};
