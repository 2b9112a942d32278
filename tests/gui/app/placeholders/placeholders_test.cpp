/*
 * Checks that the objects built from placeholderRows() stay inert: their properties read as
 * neutral values, a write changes nothing and the property's notify signal stays silent. The first
 * test walks the rows through Qt's meta-object system, so a new row is covered without an edit
 * here. The second creates objects by class name and pins answers the walk does not reach, such as
 * method results, role numbers and header data.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QAbstractItemModel>
#include <QAbstractTableModel>
#include <QColor>
#include <QMetaProperty>
#include <QSignalSpy>

#include "app/loader/service_rows.h"

namespace {

// The neutral value of a property's type, and a value that is not.
QVariant neutralValue(const QMetaProperty& property)
{
    switch (property.typeId()) {
    case QMetaType::Int: return 0;
    case QMetaType::Bool: return false;
    case QMetaType::Double: return 0.0;
    case QMetaType::QString: return QString();
    case QMetaType::QStringList: return QStringList();
    case QMetaType::QColor: return QColor(Qt::white);
    // An invalid QVariant means that no neutral value is known for the type; expectNeutral() then
    // skips the comparison.
    default: return {};
    }
}

// String lists have no case here, so the walk reads such properties but does not try to write
// them.
QVariant otherValue(const QMetaProperty& property)
{
    switch (property.typeId()) {
    case QMetaType::Int: return 80;
    case QMetaType::Bool: return true;
    case QMetaType::Double: return 2.5;
    case QMetaType::QString: return QStringLiteral("x");
    case QMetaType::QColor: return QColor(Qt::red);
    default: return {};
    }
}

void expectNeutral(const QObject& object, const QMetaProperty& property)
{
    const QVariant value = property.read(&object);
    const std::string where = std::string(object.metaObject()->className()) + "::" + property.name();
    // Each QObject pointer type has its own type id, which neutralValue() cannot list, so the flag
    // catches them before the lookup.
    if (property.metaType().flags() & QMetaType::PointerToQObject) {
        EXPECT_EQ(value.value<QObject*>(), nullptr) << where;
        return;
    }
    if (!neutralValue(property).isValid()) return;
    EXPECT_EQ(value, neutralValue(property)) << where;
    if (property.typeId() == QMetaType::QString) {
        // QString's == treats null and empty as equal, so the comparison above would let a null
        // string pass.
        EXPECT_FALSE(value.toString().isNull()) << where;
    }
}

TEST(Placeholders, ReadNeutralKeepNoWriteAndEmitNothing)
{
    for (const ServiceRow& row : placeholderRows()) {
        std::unique_ptr<QObject> object(row.create(nullptr));
        const QMetaObject* meta = object->metaObject();
        ASSERT_STREQ(meta->className(), row.className);
        // Its own properties and those of the interface it implements; Qt's
        // models add none to QObject's.
        for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            expectNeutral(*object, property);
            if (!property.isWritable() || !otherValue(property).isValid()) continue;
            std::unique_ptr<QSignalSpy> spy;
            // The spy has to exist before the write to see its signal; without a notify signal it
            // stays null and the count is skipped.
            if (property.hasNotifySignal())
                spy = std::make_unique<QSignalSpy>(object.get(), property.notifySignal());
            property.write(object.get(), otherValue(property));
            expectNeutral(*object, property);
            if (spy) {
                EXPECT_EQ(spy->count(), 0) << row.className << "::" << property.name();
            }
        }
        if (auto* model = qobject_cast<QAbstractItemModel*>(object.get())) {
            EXPECT_EQ(model->rowCount(), 0) << row.className;
            // Table models only, because QAbstractListModel reports one column even without rows.
            if (qobject_cast<QAbstractTableModel*>(model)) {
                EXPECT_EQ(model->columnCount(), 0) << row.className;
            }
            EXPECT_FALSE(model->roleNames().isEmpty()) << row.className;
            EXPECT_FALSE(model->setData(model->index(0, 0), 1)) << row.className;
        }
    }
}

// The caller owns the result. It is null when no row has the name, and the test below uses it
// unchecked, so the name must match a row.
QObject* placeholder(const char* className)
{
    for (const ServiceRow& row : placeholderRows())
        if (qstrcmp(row.className, className) == 0) return row.create(nullptr);
    return nullptr;
}

TEST(Placeholders, AnswerTheCallsOfThePagesNeutrally)
{
    std::unique_ptr<QObject> tiler(placeholder("DummyTilerService"));
    EXPECT_EQ(tiler->property("backgroundColor").value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(tiler->property("retinaScale").toDouble(), 0.0);
    // Starts as the opposite of the expected answer, so a call that fails to reach the method
    // shows up. The true left by saveTaskAsk does the same for loadTask.
    bool answer = false;
    QMetaObject::invokeMethod(tiler.get(), "saveTaskAsk", Q_RETURN_ARG(bool, answer));
    EXPECT_TRUE(answer);
    QMetaObject::invokeMethod(tiler.get(), "loadTask", Q_RETURN_ARG(bool, answer),
                              Q_ARG(QString, QStringLiteral("/any.velmora")));
    EXPECT_FALSE(answer);

    std::unique_ptr<QObject> sources(placeholder("DummySourceService"));
    EXPECT_EQ(sources->property("firstSelected").value<QObject*>(), nullptr);
    const auto roles = qobject_cast<QAbstractItemModel*>(sources.get())->roleNames();
    EXPECT_EQ(roles.value(258), QByteArray("uid"));

    std::unique_ptr<QObject> zoom(placeholder("DummyZoomService"));
    EXPECT_TRUE(zoom->property("tabs").toStringList().isEmpty());
    auto* zoomModel = qobject_cast<QAbstractItemModel*>(zoom.get());
    // A QVariant holding a string is expected, not an invalid one, even for section 3 of a model
    // without rows.
    EXPECT_EQ(zoomModel->headerData(3, Qt::Vertical, 260), QVariant(QStringLiteral("")));
}

}  // namespace
