#pragma once
// The raster bands of one input against the four output roles: one row per
// band, one checkable cell per role (red, green, blue, alpha) and the band's
// description. Holds nothing of its own: every cell is read from the Source
// when asked, and the model follows the Source only through resets.

#include <QAbstractTableModel>

#include "sources/inputs/source/source.h"
#include <QHash>
#include <QPointer>



class BandsModel : public QAbstractTableModel {
    Q_OBJECT
    Q_PROPERTY(Source* source READ source WRITE setSource NOTIFY sourceChanged)

public:
    enum CellTypes { CellBand = 0, CellDescription = 1 };
    Q_ENUM(CellTypes)
    enum Roles { CellTypeRole = Qt::UserRole };

    explicit BandsModel(QObject* parent = nullptr);

    Source* source() const { return source_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    void setSource(Source* source);

signals:
    void sourceChanged(Source* source);

private:
    bool isCell(const QModelIndex& index) const;

    QPointer<Source> source_;  // not owned
};
