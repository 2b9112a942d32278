#pragma once
// The data exchanged with the georeferencer page, in plain JSON: what the
// page gets at its start (the image, the customer, the coordinate system,
// the control points or footprint and the cutline) and how what it saves is
// applied to a Source.

#include <QJsonObject>
#include <QString>

class Source;

namespace georefpage {

struct Customer {
    QString os;
    QString version;     // "version-iteration-revision"
    QString hostingKey;  // empty unless the configured page is shown
};

// The object the page gets with gr_init.
QJsonObject initObject(Source& source, const Customer& customer);

// Applies a saved object to the source: the coordinate system only for a
// restore, then cutline, transformation and control points. Every
// coordinate-system text goes through the source's definition-only reader.
void apply(Source& source, const QJsonObject& saved, bool restore);

}  // namespace georefpage
