/*
 * Passes the parent on to the interface; the fixed answers are inline in the header.
 */
#include "app/placeholders/sources/dummy_loading_thread_service.h"

DummyLoadingThreadService::DummyLoadingThreadService(QObject* parent) : LoadingThreadServiceInterface(parent) {}
