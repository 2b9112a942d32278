#include "sources/inputs/bands_model.h"

BandsModel::BandsModel(QObject* parent) : QObject(parent) {}
