// The services and their placeholders take the properties the pages read
// from an interface above them. A method of the same name declared further
// down the class chain hides such a property from QML: the page then reads a
// function where it expects a value.

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include <QMetaMethod>
#include <QMetaProperty>
#include <QStringList>

#include "app/loader/service_rows.h"
#include "tasks/task.h"

namespace {

// "Class::name" for each method that hides a property of a class above it.
QStringList propertiesHiddenByMethods(const QMetaObject& meta)
{
    QStringList hidden;
    for (const QMetaObject* level = &meta; level->superClass(); level = level->superClass()) {
        for (int i = level->methodOffset(); i < level->methodCount(); ++i) {
            const QByteArray name = level->method(i).name();
            if (level->superClass()->indexOfProperty(name.constData()) >= 0)
                hidden << QStringLiteral("%1::%2").arg(QLatin1String(level->className()), QLatin1String(name));
        }
    }
    hidden.removeDuplicates();
    return hidden;
}

TEST(ServiceInterfaces, NoServiceOrPlaceholderHidesAnInheritedPropertyBehindAMethod)
{
    std::set<const QMetaObject*> checked;
    for (int i = 0; i < Task::staticMetaObject.propertyCount(); ++i) {
        const QMetaObject* service = Task::staticMetaObject.property(i).metaType().metaObject();
        if (service && checked.insert(service).second) {
            EXPECT_EQ(propertiesHiddenByMethods(*service).join(QStringLiteral(", ")).toStdString(), "");
        }
    }
    for (const ServiceRow& row : placeholderRows()) {
        const std::unique_ptr<QObject> placeholder(row.create(nullptr));
        EXPECT_EQ(propertiesHiddenByMethods(*placeholder->metaObject()).join(QStringLiteral(", ")).toStdString(), "");
        checked.insert(placeholder->metaObject());
    }
    EXPECT_GT(checked.size(), placeholderRows().size()) << "the task's services were not found";
}

}  // namespace
