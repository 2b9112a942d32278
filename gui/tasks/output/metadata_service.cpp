#include "tasks/output/metadata_service.h"

MetadataService::MetadataService(QObject* parent) : QObject(parent) {}
