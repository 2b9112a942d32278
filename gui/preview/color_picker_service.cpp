#include "preview/color_picker_service.h"

ColorPickerService::ColorPickerService(QObject* parent) : QObject(parent) {}
