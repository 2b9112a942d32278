/*
 * Shows and edits which raster band feeds each output role of a Source. Reads go through isCell
 * and then straight to the Source; setData writes the choice back and resets the model, as
 * setSource does for another Source. Without a Source, or after it is destroyed, the table is
 * empty.
 */
#include "sources/inputs/source/bands_model.h"

namespace {

constexpr int kRoleColumns = 4;  // red, green, blue, alpha
constexpr int kDescriptionColumn = 4;

}  // namespace

BandsModel::BandsModel(QObject* parent) : QAbstractTableModel(parent) {}

// A table: cells have no children.
int BandsModel::rowCount(const QModelIndex& parent) const
{
    return source_ && !parent.isValid() ? source_->bands() : 0;
}

int BandsModel::columnCount(const QModelIndex& parent) const
{
    return source_ && !parent.isValid() ? kRoleColumns + 1 : 0;
}

bool BandsModel::isCell(const QModelIndex& index) const
{
    // The column bound matters as much as the row: data() and setData() pass both on to the Source
    // unchecked.
    return source_ && index.row() >= 0 && index.column() >= 0 && index.row() < rowCount() &&
           index.column() < columnCount();
}

QVariant BandsModel::data(const QModelIndex& index, int role) const
{
    if (!isCell(index)) return {};
    const bool band = index.column() < kRoleColumns;
    if (role == Qt::DisplayRole) {
        // Rows count from 0 and bands from 1: the cell in row 2, column 0 is checked when band(0)
        // is 3.
        if (band) return source_->band(index.column()) == index.row() + 1;
        return source_->bandDescription(index.row());
    }
    if (role == CellTypeRole) return band ? CellBand : CellDescription;
    return {};
}

bool BandsModel::setData(const QModelIndex& index, const QVariant&, int role)
{
    // The value is ignored: writing to a role cell means choosing that row's band. The role must
    // be DisplayRole, so a call with the default EditRole is refused.
    if (!isCell(index) || role != Qt::DisplayRole || index.column() >= kRoleColumns) return false;
    if (source_->band(index.column()) == index.row() + 1) return false;
    // Choosing a band also unchecks another cell of the column, so the whole model is reset rather
    // than one cell.
    beginResetModel();
    source_->setBand(index.column(), index.row() + 1);
    endResetModel();
    return true;
}

QHash<int, QByteArray> BandsModel::roleNames() const
{
    return {{Qt::DisplayRole, "display"}, {CellTypeRole, "cellType"}};
}

void BandsModel::setSource(Source* source)
{
    if (source == source_) return;
    beginResetModel();
    source_ = source;
    endResetModel();
    emit sourceChanged(source_);
}
