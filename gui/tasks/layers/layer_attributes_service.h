#pragma once
// The attributes of one output vector layer, per source layer that feeds
// it: the rows are those of the layer's selected source layer. Row i is
// field i of the job's link between that source layer and the output layer
// (its output name, source field and type); every edit here writes the link
// at once.
//
// Interface-thread model; its parent is its output layer, whose task it
// serves for good.

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

#include "job/vector/vector_layer.h"
#include "tasks/layers/vector_attribute.h"

class ErrorService;
class OutputLayersService;

class LayerAttributesService : public QAbstractTableModel {
    Q_OBJECT
    Q_PROPERTY(bool hasSelected READ hasSelected NOTIFY hasSelectedChanged)
    Q_PROPERTY(int rows READ rows NOTIFY rowsChanged)

public:
    enum Roles { SelectedRole = Qt::UserRole, NameRole, TypeRole, SourceNameRole };

    explicit LayerAttributesService(QObject* parent = nullptr);

    bool hasSelected() const { return selected_ != nullptr; }
    int rows() const { return rowCount(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

    // Makes the source layer and its link the ones shown (null: none).
    void setLayer(VectorLayer* sourceLayer, VectorLayer* link);
    // Appends the candidates to the current source layer, each as a new
    // field of its link; false when the job refuses one (the earlier stay).
    bool addAttributes(const QList<VectorAttribute*>& candidates);
    // Gives the link every field of the source layer, one row each.
    void addAllAttributes(VectorLayer* link, VectorLayer* sourceLayer);
    // The rows of a link read from a task file: one per field of the link.
    void loadFromLink(VectorLayer* link);
    // Forgets the source layer and its attributes (views already moved on).
    void removeSourceAttributes(VectorLayer* sourceLayer);
    void setSelected(VectorAttribute* attribute);
    // Attributes over all source layers.
    int totalCount() const;

    VectorLayer* currentSourceLayer() const { return source_; }
    VectorLayer* currentLink() const { return link_; }
    // The attributes of a source layer, in the order of its link's fields.
    QList<VectorAttribute*> attributesOf(VectorLayer* sourceLayer) const { return attributes_.value(sourceLayer); }

public slots:
    void resetModel();
    void removeSelected();
    void removeAllAttributes();
    void selectPrevious();
    void selectNext();

signals:
    void hasSelectedChanged();
    void rowsChanged();
    void selectedChanged();

private:
    bool validRow(const QModelIndex& index) const;
    const QList<VectorAttribute*>& currentList() const;
    // Rows for the link's fields from `first` on, appended to the source
    // layer's list (announced when that list is shown).
    void appendLinkFields(VectorLayer* sourceLayer, VectorLayer* link, int first);
    void rename(int row, const QString& text);
    void selectRow(int row);
    OutputLayersService* outputLayers() const;

    ErrorService* errors_ = nullptr;
    VectorLayer* source_ = nullptr;
    VectorLayer* link_ = nullptr;
    VectorAttribute* selected_ = nullptr;
    QHash<VectorLayer*, QList<VectorAttribute*>> attributes_;
};
