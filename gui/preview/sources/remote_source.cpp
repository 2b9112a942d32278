/*
 * Sets up the object with nothing beyond its QObject parent.
 */
#include "preview/sources/remote_source.h"

RemoteSource::RemoteSource(QObject* parent) : QObject(parent) {}
