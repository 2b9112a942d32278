#pragma once
// The models of the placeholders: no rows, no data, nothing to set.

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

using EmptyListModel = EmptyModel<QAbstractListModel>;

class EmptyTableModel : public EmptyModel<QAbstractTableModel> {
public:
    using EmptyModel<QAbstractTableModel>::EmptyModel;

    int columnCount(const QModelIndex& = QModelIndex()) const override { return 0; }
};
