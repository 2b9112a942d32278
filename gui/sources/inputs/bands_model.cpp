#include "sources/inputs/bands_model.h"

BandsModel::BandsModel(QObject* parent) : QAbstractTableModel(parent) {}

int BandsModel::rowCount(const QModelIndex&) const { return 0; }
int BandsModel::columnCount(const QModelIndex&) const { return 0; }
QVariant BandsModel::data(const QModelIndex&, int) const { return {}; }
bool BandsModel::setData(const QModelIndex&, const QVariant&, int) { return false; }
QHash<int, QByteArray> BandsModel::roleNames() const { return {{0, "display"}, {CellTypeRole, "cellType"}}; }
void BandsModel::setSource(Source*) {}
bool BandsModel::isBandCell(const QModelIndex&) const { return false; }
