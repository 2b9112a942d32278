#include "tasks/output/zoom_service.h"

ZoomService::ZoomService(QObject* parent) : QObject(parent) {}
