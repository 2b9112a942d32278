#include "tasks/layers/vector_attribute.h"

#include <array>

VectorAttribute::VectorAttribute(QObject* parent, const QString& name, int type)
    : QObject(parent), name_(name), sourceName_(name), type_(type)
{
}

void VectorAttribute::copyFrom(const VectorAttribute& other)
{
    sourceName_ = other.sourceName_;
    setName(other.name_);
    setType(other.type_);
}

QString VectorAttribute::typeName() const { return typeName(type_); }

QString VectorAttribute::typeName(int type)
{
    static const std::array<const char*, 15> names{
        "Integer", "IntegerList", "Real",     "RealList", "String",    "StringList",    "WideString", "WideStringList",
        "Binary",  "Date",        "Time",     "DateTime", "Integer64", "Integer64List", "MaxType"};
    if (type < 0 || type >= static_cast<int>(names.size())) return {};
    return QString::fromLatin1(names[static_cast<size_t>(type)]);
}

void VectorAttribute::setName(const QString& name)
{
    if (name == name_) return;
    name_ = name;
    emit nameChanged();
}

void VectorAttribute::setType(int type)
{
    if (type == type_) return;
    type_ = type;
    emit typeChanged();
}
