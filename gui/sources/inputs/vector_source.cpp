#include "sources/inputs/vector_source.h"

VectorSource::VectorSource(QObject* parent) : QObject(parent) {}
