#include "tasks/layers/output_vector_layer.h"

OutputVectorLayer::OutputVectorLayer(QObject* parent) : QObject(parent) {}
