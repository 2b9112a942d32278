#pragma once
// The models of the placeholders: no rows, no data, nothing to set, over the
// service's interface that derives from a Qt model
// (EmptyModel<SomeServiceInterface>, EmptyTable<SomeServiceInterface>).

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>

template <class Model>
class EmptyModel : public Model {
public:
    using Model::Model;

    int rowCount(const QModelIndex& = QModelIndex()) const override { return 0; }
    QVariant data(const QModelIndex&, int = Qt::DisplayRole) const override { return {}; }
    bool setData(const QModelIndex&, const QVariant&, int = Qt::EditRole) override { return false; }
};

// A table: no columns either.
template <class Model>
class EmptyTable : public EmptyModel<Model> {
public:
    using EmptyModel<Model>::EmptyModel;

    int columnCount(const QModelIndex& = QModelIndex()) const override { return 0; }
};
