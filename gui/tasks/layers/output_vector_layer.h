#pragma once
// One output layer of a task's vector tiles: its name, description and
// buffer, and as rows the source layers that feed it, each with the job's
// link that joins it to the output layer (and carries its zoom range and
// fields). Edits are written into the job's records at once.
//
// Interface-thread model. Its parent is the task's OutputLayersService,
// which creates and deletes it; the task is fixed at construction.

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include "job/vector/vector_layer.h"
#include "sources/inputs/source/source.h"
#include "tasks/layers/layer_attributes_service.h"

class ErrorService;
class OutputLayersService;
class Task;
class TilerVectorService;

class OutputVectorLayer : public QAbstractTableModel {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(int buffer READ buffer WRITE setBuffer NOTIFY bufferChanged)
    Q_PROPERTY(int numSources READ numSources NOTIFY numSourcesChanged)
    Q_PROPERTY(int numAttributes READ numAttributes NOTIFY numAttributesChanged)
    Q_PROPERTY(QString firstSourceLayer READ firstSourceLayer NOTIFY firstSourceLayerChanged)
    Q_PROPERTY(bool selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(QString selectedName READ selectedName)
    Q_PROPERTY(LayerAttributesService* attributesService READ attributesService NOTIFY attributesServiceChanged)
    Q_PROPERTY(int selectedMinZoom READ selectedMinZoom WRITE setMinZoom NOTIFY selectedMinZoomChanged)
    Q_PROPERTY(int selectedMaxZoom READ selectedMaxZoom WRITE setMaxZoom NOTIFY selectedMaxZoomChanged)
    Q_PROPERTY(int selectedPrecisionZoom READ selectedPrecisionZoom NOTIFY selectedPrecisionZoomChanged)

public:
    enum Roles { SelectedLayerRole = Qt::UserRole, FromRole, ToRole, QueryRole };

    // A new layer of that name, created in the job.
    OutputVectorLayer(QObject* parent, const QString& name);
    // A layer named and described after `from`; created in the job only with
    // createInModel (else loadFromJob attaches the job's layer).
    OutputVectorLayer(QObject* parent, VectorLayer* from, bool createInModel);

    QString name() const { return name_; }
    QString description() const { return description_; }
    int buffer() const { return buffer_; }
    int numSources() const { return static_cast<int>(sourceLayers_.size()); }
    int numAttributes() const { return attributes_->totalCount(); }
    QString firstSourceLayer() const;
    bool selected() const { return selected_ != nullptr; }
    QString selectedName() const;
    LayerAttributesService* attributesService() const { return attributes_; }
    int selectedMinZoom() const { return selectedMin_; }
    int selectedMaxZoom() const { return selectedMax_; }
    int selectedPrecisionZoom() const { return selectedMax_ + precisionOffset_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

    VectorLayer* outputLayer() const { return outputLayer_; }
    VectorLayer* selectedSourceLayer() const { return selected_; }
    const QList<VectorLayer*>& sourceLayers() const { return sourceLayers_; }
    VectorLayer* linkOf(VectorLayer* sourceLayer) const { return links_.value(sourceLayer); }

    // Adds the source layer of the input as a row (nothing when it is one).
    void addSource(VectorLayer* sourceLayer, Source* input, bool withAttributes);
    // Attaches the job's output layer and adds a row for each of its links
    // not yet held whose input is one of the task's.
    void loadFromJob(VectorLayer* outputLayer);
    // Selects the source layer and removes it, when it is a row.
    void removeSource(VectorLayer* sourceLayer);
    // Detaches and frees every link of the job's output layer.
    void releaseLinks();
    // The file names of the inputs that feed the layer.
    QString inputNames() const { return inputNames_; }
    // "N attributes, M sources".
    QString summary() const;

public slots:
    void setName(const QString& name, bool writeToModel);
    void setName(const QString& name) { setName(name, true); }
    void setDescription(const QString& description, bool writeToModel);
    void setDescription(const QString& description) { setDescription(description, true); }
    void setBuffer(int buffer);
    void setSelected(VectorLayer* selected);
    void removeSelected();
    void setMinZoom(int minZoom);
    void setMaxZoom(int maxZoom);
    void selectPrevious();
    void selectNext();

signals:
    void nameChanged();
    void filenamesChanged();
    void descriptionChanged();
    void bufferChanged();
    void numSourcesChanged();
    void numAttributesChanged();
    void selectedChanged(VectorLayer* selected);
    void firstSourceLayerChanged();
    void sourceLayerRemoved(VectorLayer* removed);
    void sourceLayerAdded();
    void attributesServiceChanged();
    void selectedMinZoomChanged();
    void selectedMaxZoomChanged();
    void selectedPrecisionZoomChanged();

private:
    struct InputRows {
        QPointer<Source> input;
        int rows = 0;
    };

    explicit OutputVectorLayer(QObject* parent);
    void finishConstruction(bool createInModel);
    void setPrecisionOffset(int tileSize);
    bool validRow(const QModelIndex& index) const;
    void appendRow(VectorLayer* sourceLayer, VectorLayer* link, Source* input);
    void countInput(Source* input, int step);
    void rebuildInputNames();
    void emitRowChanged(VectorLayer* sourceLayer, int role);
    void writeZoomRange();
    void setFocus(int focus) const;
    bool mbtilesOutput() const;
    void selectRow(int row);

    Task* task_ = nullptr;
    ErrorService* errors_ = nullptr;
    OutputLayersService* outputLayers_ = nullptr;
    TilerVectorService* tilerVector_ = nullptr;
    LayerAttributesService* attributes_ = nullptr;

    QString name_;
    QString description_;
    int buffer_ = 0;
    VectorLayer* outputLayer_ = nullptr;
    QList<VectorLayer*> sourceLayers_;
    QHash<VectorLayer*, VectorLayer*> links_;
    QHash<VectorLayer*, Source*> inputOf_;
    QList<InputRows> rowsPerInput_;  // in the order the inputs came
    VectorLayer* selected_ = nullptr;
    int selectedMin_ = -1;
    int selectedMax_ = -1;
    int precisionOffset_ = -1;
    QString inputNames_;
};
