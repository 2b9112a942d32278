/*
 * Loads the coordinate system dialog in a QML window and checks which of a source's two setters
 * receives the user's choice. Text in the definition field reaches setWKT(), while a search row or
 * a locally found EPSG code reaches setWKTDefinition(). Search rows come from the service's item
 * model, which a scripted loopback server feeds, so a test sets the answer first, then enters
 * text, then runs the event loop until the note or the rows appear. Dialog functions and row
 * signals are invoked by name through the meta-object system. The last test swaps the recording
 * source for a real one.
 */
#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <algorithm>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <ogr_spatialref.h>

#include "fakes/recording_analytics.h"
#include "app/loader/service_rows.h"
#include "sources/crs/crsdex_fixture.h"
#include "sources/crs/srs_service.h"
#include "sources/inputs/source/source.h"
#include "testkit/backstop.h"
#include "testkit/fixtures.h"
#include "guitestkit/message_capture.h"

namespace {

using SearchKind = fixtures::CrsSearchServer::Kind;

// What the dialog uses of a source: its texts and the two ways in for a
// coordinate system, recorded.
class FakeSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString wkt READ wkt CONSTANT)
    Q_PROPERTY(QString epsg READ epsg CONSTANT)

public:
    QString wkt() const { return QStringLiteral("GEOGCS[\"Current\"]"); }
    QString epsg() const { return QStringLiteral("Unknown - Custom"); }
    // The text is recorded before the answer is given, so a refused text still counts as a call.
    Q_INVOKABLE bool setWKT(const QString& text)
    {
        typed.append(text);
        return accept;
    }
    Q_INVOKABLE bool setWKTDefinition(const QString& text)
    {
        definitions.append(text);
        return accept;
    }

    // The answer of both setters; false plays a source that refuses the text.
    bool accept = true;
    QStringList typed;
    QStringList definitions;
};

// Compares systems by the name GDAL reads from the WKT, so expectations do not depend on its
// layout. Text that does not parse gives an empty string, which no expected name equals.
std::string srsNameOf(const QString& wkt)
{
    OGRSpatialReference srs;
    const QByteArray text = wkt.toUtf8();
    if (srs.importFromWkt(text.constData()) != OGRERR_NONE) return {};
    return srs.GetName() ? srs.GetName() : "";
}

// The alias exposes the dialog as a window property, because QML ids cannot be reached from C++.
// The window has to be visible: collectRows() skips items that are not.
const char* const kWindow = R"(
import QtQuick
import QtQuick.Controls
import "qrc:/QML/Application/dialogs"
ApplicationWindow {
    width: 900; height: 700; visible: true
    property alias dialog: crsDialog
    CoordinateSystemDialog { id: crsDialog; typingPause: 10 }
}
)";

class CoordinateSystemDialogTest : public guitest::CrsdexTest {
protected:
    void SetUp() override
    {
        CrsdexTest::SetUp();
        // QML types are registered per process, so the static initializer does this in the first
        // SetUp() and later tests reuse it.
        static const bool registered = [] {
            for (const QmlTypeRow& row : qmlTypeRows()) row.registerType();
            return true;
        }();
        (void)registered;
        srs = services.add(new SRSService);
        // The context properties have to be in place before create(), which already evaluates
        // bindings that may use these names.
        engine.rootContext()->setContextProperty(QStringLiteral("crsdex"), crsdex);
        engine.rootContext()->setContextProperty(QStringLiteral("srs"), srs);
        engine.rootContext()->setContextProperty(QStringLiteral("analytics"), &analytics);
        QQmlComponent component(&engine);
        component.setData(kWindow, QUrl(QStringLiteral("qrc:/tests/crs_dialog_window.qml")));
        // The caller owns what create() returns, so the window goes into the unique_ptr. A root
        // that is no QQuickWindow, or a QML error, leaves it null, and the assertion prints the
        // component's errors.
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_NE(window, nullptr) << component.errorString().toStdString();
        dialog = window->property("dialog").value<QObject*>();
        ASSERT_NE(dialog, nullptr);
        call("openFor", QVariant::fromValue<QObject*>(&source));
    }

    // Functions written in QML take and return QVariant, hence the argument types. An invalid
    // variant stands for "no argument"; false is still a valid one and is passed on.
    QVariant call(const char* function, const QVariant& argument = {}) const
    {
        QVariant result;
        if (argument.isValid())
            QMetaObject::invokeMethod(dialog, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, argument));
        else
            QMetaObject::invokeMethod(dialog, function, Q_RETURN_ARG(QVariant, result));
        return result;
    }
    QObject* find(const char* name) const { return window->findChild<QObject*>(QLatin1String(name)); }
    // The search rows shown, top to bottom (delegates are items of the
    // list, not its QObject children).
    QList<QQuickItem*> rows() const
    {
        QList<QQuickItem*> shown;
        collectRows(qobject_cast<QQuickItem*>(find("crsSearchResults")), &shown);
        // The order of childItems() need not match the screen, so rows are sorted by scene
        // position. The tests rely on this when they use first(), last() and at(n).
        std::sort(shown.begin(), shown.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene({}).y() < b->mapToScene({}).y();
        });
        return shown;
    }
    static void collectRows(QQuickItem* item, QList<QQuickItem*>* rows)
    {
        // A hidden item ends its branch, so nothing beneath it is counted. The null check also
        // covers a list that was not found, which gives no rows.
        if (!item || !item->isVisible()) return;
        if (item->objectName() == QLatin1String("crsSearchRow")) rows->append(item);
        for (QQuickItem* child : item->childItems()) collectRows(child, rows);
    }
    // Waits until `count` rows (or with `atLeast`, that many or more) are
    // laid out; false only when the backstop passed first.
    bool waitForRows(int count, bool atLeast = false) const
    {
        const auto done = [&] { return atLeast ? rows().size() >= count : rows().size() == count; };
        const QDeadlineTimer deadline(fixtures::kBackstopMs);
        // Delegates are created while events are handled, so the items are walked again after each
        // short turn of the event loop.
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    // Hides the fixture's function of the same name, which calls the service directly. Here only
    // the field's text is set, and the dialog starts the search itself after typingPause.
    void searchFor(const char* text)
    {
        call("setSearchMode", true);
        find("crsSearchField")->setProperty("text", QString::fromUtf8(text));
    }

    SRSService* srs = nullptr;
    // Declared before the window so that it is destroyed after it: an engine must outlive the
    // objects created in it.
    QQmlEngine engine;
    fakes::RecordingAnalyticsService analytics;  // outlives the window that calls it
    std::unique_ptr<QQuickWindow> window;
    // Not owned; it lives inside the window and is valid only as long as that is.
    QObject* dialog = nullptr;
    FakeSource source;
};

TEST_F(CoordinateSystemDialogTest, TypedDefinitionsGoThroughSetWkt)
{
    QObject* text = find("crsDefinitionText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), source.wkt());
    EXPECT_TRUE(dialog->property("visible").toBool());

    source.accept = false;
    text->setProperty("text", QStringLiteral("not a system"));
    call("apply");
    EXPECT_EQ(source.typed, QStringList{QStringLiteral("not a system")});
    EXPECT_TRUE(dialog->property("visible").toBool()) << "a refused text keeps the dialog open";

    source.accept = true;
    // Emits the button's signal without a mouse event. The button replaces the refused text, and
    // the next apply still goes through setWKT(), so typed then holds two entries.
    QMetaObject::invokeMethod(find("crsWebMercatorButton"), "clicked");
    call("apply");
    ASSERT_EQ(source.typed.size(), 2);
    EXPECT_EQ(srsNameOf(source.typed.last()), "WGS 84 / Pseudo-Mercator");
    EXPECT_TRUE(source.definitions.isEmpty());
}

TEST_F(CoordinateSystemDialogTest, SearchRowsShowTheAnswerAndAChosenRowGoesThroughTheDefinitionEntry)
{
    server.setDefaultAnswer({SearchKind::Hits, 120, 0});
    searchFor("wgs");
    ASSERT_TRUE(waitForNote(QStringLiteral("Found 50 valid records")));
    // waitForNote() reads the service; this checks that the same text reached the dialog's own
    // item.
    EXPECT_EQ(find("crsSearchNote")->property("text").toString(), QStringLiteral("Found 50 valid records"));
    // Ten hits plus the "Load more results ..." row, although the note already speaks of 50.
    ASSERT_TRUE(waitForRows(11));
    QQuickItem* first = rows().first();
    EXPECT_EQ(first->property("rowCode").toString(), QStringLiteral("4326"));
    EXPECT_EQ(first->property("rowName").toString(), QStringLiteral("WGS 84"));
    EXPECT_EQ(first->property("rowArea").toString(), QStringLiteral("Area of WGS 84"));
    EXPECT_EQ(first->property("rowAccuracy").toString(), QStringLiteral("0 m"));
    EXPECT_EQ(rows().last()->property("rowName").toString(), QStringLiteral("Load more results ..."));

    // The transformations open under their system.
    QMetaObject::invokeMethod(first, "toggled");
    // The 11 rows from before plus the two transformations of the first hit.
    ASSERT_TRUE(waitForRows(13));
    QQuickItem* transformation = rows().at(1);
    EXPECT_EQ(transformation->property("rowName").toString(), QStringLiteral("ETRS89 to WGS 84 (1)"));
    // Choosing only marks the row; apply() then sends it. The definition is the transformation's
    // own, ETRS89, and not the WGS 84 of the row above it.
    QMetaObject::invokeMethod(transformation, "chosen");
    EXPECT_TRUE(transformation->property("current").toBool());
    call("apply");
    ASSERT_EQ(source.definitions.size(), 1);
    EXPECT_EQ(srsNameOf(source.definitions.first()), "ETRS89");
    EXPECT_TRUE(source.typed.isEmpty());
    EXPECT_FALSE(dialog->property("visible").toBool());
}

TEST_F(CoordinateSystemDialogTest, DoubleClicksLoadMoreAndApplyARow)
{
    server.setDefaultAnswer({SearchKind::Hits, 120, 0});
    searchFor("wgs");
    ASSERT_TRUE(waitForRows(11));
    QMetaObject::invokeMethod(rows().last(), "activated");
    // The same note may already stand from the first search. The wait still works because loading
    // more first changes it to "Loading more results ...".
    ASSERT_TRUE(waitForNote(QStringLiteral("Found 50 valid records")));
    EXPECT_EQ(crsdex->rowCount(), 50);
    // The list makes rows as they scroll into view.
    ASSERT_TRUE(waitForRows(11, true));
    // Position 10 held the "Load more results ..." row before; now the eleventh hit is there.
    EXPECT_EQ(rows().at(10)->property("rowName").toString(), QStringLiteral("Hit 10"));
    EXPECT_TRUE(source.definitions.isEmpty());

    // On a hit the same signal applies the row at once, without a call to apply().
    QMetaObject::invokeMethod(rows().at(3), "activated");
    ASSERT_EQ(source.definitions.size(), 1);
    EXPECT_EQ(srsNameOf(source.definitions.first()), "WGS 84 / Pseudo-Mercator");
}

TEST_F(CoordinateSystemDialogTest, EpsgCodesAreFoundLocallyFirst)
{
    searchFor("EPSG:3857");
    ASSERT_TRUE(waitForNote(QStringLiteral("EPSG:3857 from the local database")));
    call("apply");
    ASSERT_EQ(source.definitions.size(), 1);
    EXPECT_EQ(srsNameOf(source.definitions.first()), "WGS 84 / Pseudo-Mercator");
    // No request at all shows that the local database answered alone.
    EXPECT_TRUE(server.requests().isEmpty());

    // An unknown code is searched online.
    call("openFor", QVariant::fromValue<QObject*>(&source));
    server.setDefaultAnswer({SearchKind::Hits, 0, 0});
    searchFor("999999");
    ASSERT_TRUE(waitForNote(QStringLiteral("Found 0 valid records")));
    // Exactly one request, so the earlier local lookup has not sent anything late either.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests().first().startsWith(QStringLiteral("/coordinates/search/999999.json?")));
}

TEST_F(CoordinateSystemDialogTest, AChosenHitReachesARealSource)
{
    // Declared before the source so that the folder is removed only after the source is destroyed.
    const fixtures::TempFolder folder;
    Source real;
    ASSERT_TRUE(real.openFile(QString::fromStdString(fixtures::writeRaster(folder.file("a.tif"), 16, 16, 3)),
                              true, true));
    guitest::takeWarnings(QStringLiteral("Service SettingsService not registered"));
    call("openFor", QVariant::fromValue<QObject*>(&real));
    server.setDefaultAnswer({SearchKind::Hits, 3, 0});
    searchFor("mercator");
    // Three hits fit into the first ten, so there is no extra row for loading more.
    ASSERT_TRUE(waitForRows(3));
    QMetaObject::invokeMethod(rows().at(1), "activated");
    // The code is read back from the source itself, which shows that it took the definition over.
    EXPECT_EQ(real.epsg(), QStringLiteral("EPSG:3857"));
    EXPECT_FALSE(dialog->property("visible").toBool());
}

}  // namespace

#include "coordinate_system_dialog_test.moc"
