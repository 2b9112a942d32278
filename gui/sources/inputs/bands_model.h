#pragma once
// The bands of one raster input.
// For now a stand-in that logs each call and does nothing else.

#include <QObject>

class BandsModel : public QObject {
    Q_OBJECT

public:
    explicit BandsModel(QObject* parent = nullptr);
};
