#pragma once
// The JSON object velmora-source-info prints about a Source.

#include <QJsonArray>
#include <QJsonObject>

class Source;

// Every readable Source property that is not a pointer, by name (colours as
// "#rrggbb"), and "vectorSummary".
QJsonObject describeSource(const Source& source);
