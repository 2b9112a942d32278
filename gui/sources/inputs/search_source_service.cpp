/*
 * Holds just the constructor; the other methods are inline in the header.
 */
#include "sources/inputs/search_source_service.h"

SearchSourceService::SearchSourceService(QObject* parent) : QObject(parent) {}
