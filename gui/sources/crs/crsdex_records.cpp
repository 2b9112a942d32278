/*
 * Turns the search service's answer, already parsed to variant maps, into a tree of result objects
 * that a model can walk. CrsdexResponse reads the hits and owns them until takeResults gives them
 * away; each hit reads its transformations recursively as Qt children. Two links run side by side:
 * the Qt parent decides who frees a result, while parentResult_ and the transformations_ list give
 * its place in the tree.
 */
#include "sources/crs/crsdex_records.h"

#include <QVariantList>

namespace {

// A missing key or a value that is no map gives an empty map, so nested lookups end in empty
// texts, not errors.
QVariantMap member(const QVariantMap& map, const char* key)
{
    return map.value(QLatin1String(key)).toMap();
}

QString memberText(const QVariantMap& map, const char* key)
{
    return map.value(QLatin1String(key)).toString();
}

}  // namespace

CrsdexResponse::~CrsdexResponse() { qDeleteAll(results); }

void CrsdexResponse::fromVariant(const QVariantMap& map)
{
    total = map.value(QStringLiteral("total")).toInt();
    qDeleteAll(results);
    results.clear();
    for (const QVariant& element : map.value(QStringLiteral("results")).toList()) {
        auto* result = new CrsdexResult;
        result->fromVariant(element.toMap());
        results.append(result);
    }
}

QList<CrsdexResult*> CrsdexResponse::takeResults()
{
    QList<CrsdexResult*> taken;
    // The swap leaves results empty, so the destructor cannot free what the caller now owns.
    taken.swap(results);
    return taken;
}

CrsdexResult::CrsdexResult(QObject* parent) : QObject(parent) {}

void CrsdexResult::fromVariant(const QVariantMap& map)
{
    code_ = member(map, "id").value(QStringLiteral("code")).toString();  // a number as its decimal text
    kind_ = memberText(map, "kind");
    wkt_ = memberText(member(map, "exports"), "wkt");
    unit_ = memberText(map, "unit");
    proj4_ = memberText(member(map, "exports"), "proj4");
    name_ = memberText(map, "name");
    area_ = memberText(map, "area");
    defaultTransformation_ = member(map, "default_transformation").value(QStringLiteral("code")).toInt();
    transformations_.clear();
    for (const QVariant& element : map.value(QStringLiteral("transformations")).toList()) {
        auto* transformation = new CrsdexResult(this);
        transformation->fromVariant(element.toMap());
        transformation->parentResult_ = this;
        transformations_.append(transformation);
    }
    accuracy_ = map.value(QStringLiteral("accuracy")).toDouble();
    // The key's presence decides, not its content: a hit with an empty transformations list is
    // still a system.
    level_ = map.contains(QStringLiteral("transformations")) ? LevelSystem : LevelTransformation;
}

QVariant CrsdexResult::columnValue(int column) const
{
    switch (column) {
    case ColumnCode: return code_;
    case ColumnName: return name_;
    case ColumnArea: return area_;
    case ColumnAccuracy: return accuracy_;
    default: return {};
    }
}

CrsdexResult* CrsdexResult::child(int index) const
{
    return index >= 0 && index < childCount() ? transformations_.at(index) : nullptr;
}

void CrsdexResult::removeChild(int index)
{
    if (index >= 0 && index < childCount()) transformations_.removeAt(index);
}

void CrsdexResult::appendChildren(const QList<CrsdexResult*>& results)
{
    for (CrsdexResult* result : results) {
        // Both links are set: ownership moves here, and row() and the model's parent() can find
        // the way up.
        result->setParent(this);
        result->parentResult_ = this;
        transformations_.append(result);
    }
}

int CrsdexResult::row() const
{
    if (!parentResult_) return 0;
    return static_cast<int>(parentResult_->transformations_.indexOf(const_cast<CrsdexResult*>(this)));
}
