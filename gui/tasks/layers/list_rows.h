#pragma once
// The one-column list models of the layer pages: whether an index names one
// of their rows, and the neighbour of their selected row.

#include <QList>
#include <QModelIndex>

inline bool isListRow(const QModelIndex& index, int rows)
{
    return index.isValid() && index.column() == 0 && index.row() >= 0 && index.row() < rows;
}

// The row before (step -1) or after (step 1) the selected item's, or -1
// when nothing is selected or there is no such row.
template <class Item>
int neighbourRow(const QList<Item>& items, Item selected, int step)
{
    const qsizetype row = selected ? items.indexOf(selected) : -1;
    const qsizetype next = row + step;
    return row >= 0 && next >= 0 && next < items.size() ? static_cast<int>(next) : -1;
}
