/*
 * Turns a Source's Qt properties into a JSON object by walking its meta-object, so a newly
 * declared property shows up without a change here.
 */
#include "source_report.h"

#include <QColor>
#include <QFileInfo>
#include <QMetaProperty>

#include "sources/inputs/source/source.h"

namespace {

QJsonValue propertyValue(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QColor:
        // name() without a format leaves out the alpha channel, so a half-transparent red still
        // gives "#ff0000".
        return value.value<QColor>().name();
    case QMetaType::QStringList:
        return QJsonArray::fromStringList(value.toStringList());
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toLongLong();
    default:
        break;
    }
    if (value.canConvert<QFileInfo>()) return value.value<QFileInfo>().absoluteFilePath();
    // A type with no string conversion ends up as an empty string, not as null.
    return value.toString();
}

}  // namespace

QJsonObject describeSource(const Source& source)
{
    QJsonObject description;
    const QMetaObject* meta = source.metaObject();
    // Starting at propertyOffset() leaves out inherited properties such as QObject's objectName.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isReadable() || (property.metaType().flags() & QMetaType::IsPointer)) continue;
        description.insert(QLatin1String(property.name()), propertyValue(property.read(&source)));
    }
    const VectorSource* vector = source.vectorSource();
    // The key is present for every source, with null when there is no vector source.
    description.insert(QStringLiteral("vectorSummary"), vector ? QJsonValue(vector->summary()) : QJsonValue());
    return description;
}
