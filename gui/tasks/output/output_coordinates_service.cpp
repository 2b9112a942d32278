#include "tasks/output/output_coordinates_service.h"

OutputCoordinatesService::OutputCoordinatesService(QObject* parent) : QObject(parent) {}
