/*
 * Holds the source pointer of a bands model and announces its changes.
 */
#include "sources/inputs/bands_model.h"

#include "sources/inputs/source.h"

BandsModel::BandsModel(QObject* parent) : QObject(parent) {}

void BandsModel::setSource(Source* source)
{
    if (source_ == source) return;
    source_ = source;
    emit sourceChanged(source);
}
