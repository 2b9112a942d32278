#include "sources/inputs/source.h"

Source::Source(QObject* parent) : QObject(parent) {}
