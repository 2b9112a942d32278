/*
 * Loads the geolocation dialog in a real QML window, works its controls by object name and checks
 * what reaches the source. SetUp() starts the services, publishes the objects the QML uses and
 * hands the dialog a fake sources object. A typed text then goes through openAndApply(). The
 * recorded error messages and the dialog's open state tell whether it was refused, and the fake
 * shows what a guided close asks for next.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "fakes/recording_analytics.h"
#include "sources/georef/georeferencer_fixture.h"
#include "sources/georef/guided_sources.h"
#include "testkit/backstop.h"

namespace {

// The id of the dialog cannot be reached from C++, so the window's alias property passes it out.
const char* const kGeolocationHost = R"QML(
import QtQuick
import QtQuick.Controls
import "qrc:/QML/Application/dialogs"
ApplicationWindow {
    width: 800; height: 600; visible: true
    property alias dialog: geolocation
    GeolocationDialog { id: geolocation }
}
)QML";

class GeolocationDialogTest : public guitest::GeoreferencerFixture {
protected:
    void SetUp() override
    {
        // Has to come first: it creates the georeferencer, whose pointer the next line publishes
        // and which is null until then.
        start();
        engine.rootContext()->setContextProperty(QStringLiteral("georeferencer"), georeferencer.get());
        engine.rootContext()->setContextProperty(QStringLiteral("analytics"), &analytics);
        QQmlComponent component(&engine);
        // The context properties are set before the component is created, so the bindings find
        // them on their first evaluation.
        component.setData(kGeolocationHost, QUrl(QStringLiteral("qrc:/test/GeolocationHost.qml")));
        window.reset(component.create());
        ASSERT_TRUE(window) << component.errorString().toStdString();
        dialog = window->property("dialog").value<QObject*>();
        ASSERT_TRUE(dialog);
        dialog->setProperty("sources", QVariant::fromValue<QObject*>(&sources));
    }

    QObject* control(const char* name) const
    {
        QObject* found = dialog->findChild<QObject*>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }

    // Opens the dialog for `source` as the guided step does, then types
    // `text` with method `method` and presses APPLY.
    void openAndApply(Source* source, int method, const QString& text)
    {
        // An untyped QML function takes its arguments as QVariant, so the source pointer is
        // wrapped instead of being passed by its own type.
        QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, QVariant::fromValue<QObject*>(source)),
                                  Q_ARG(QVariant, true));
        // "opened" turns true after the opening transition, so the event loop has to run before
        // the controls are used.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), fixtures::kBackstopMs);
        control("geolocationMethod")->setProperty("currentIndex", method);
        control("geolocationText")->setProperty("text", text);
        // Emits the button's signal directly, which runs its handler without a mouse event or a
        // position.
        QMetaObject::invokeMethod(control("geolocationApplyButton"), "clicked");
    }

    // Members are destroyed in reverse order, so the window goes before the engine it was created
    // with. The georeferencer belongs to the base class and outlives both.
    QQmlEngine engine;
    fakes::RecordingAnalyticsService analytics;  // outlives the window that calls it
    std::unique_ptr<QObject> window;
    QObject* dialog = nullptr;
    fakes::GuidedSources sources;
};

// One typed text and its outcome. An empty message means that the text is accepted and the dialog
// closes by itself. Otherwise the message is a part of the error text that must appear.
struct TypedCase {
    int method;  // 0 box, 1 corners, 2 geotransform
    const char* text;
    const char* georeference;  // after the apply
    const char* message;       // the error shown, or ""
};

TEST_F(GeolocationDialogTest, TypedGeoreferencesReachTheSourceOrKeepTheDialogOpen)
{
    // The box is accepted with spaces but refused with semicolons or commas. Three x y pairs
    // become three control points. The two geotransforms differ in the last number, the y step: 1
    // is refused and -1 is accepted.
    const TypedCase cases[] = {
        {0, "10 45 12 47", "10 45 12 47", ""},
        {0, "10;45;12;47", "No geolocation", "Bounding Box"},
        {0, "10,45,12,47", "No geolocation", "Bounding Box"},
        {1, "10 47 12 47 12 45", "GCPs (3 points)", ""},
        {2, "0 1 0 0 0 1", "No geolocation", "Wrong georeference input"},
        {2, "0 1 0 0 0 -1", "0 1 0 0 0 -1", ""},
    };
    int row = 0;
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The fixture collects messages over the whole test, and the count below is for one case.
        messages.clear();
        // A new raster without bounds for each case, so a refused text leaves "No geolocation" and
        // not the result of the case before.
        Source* source = openRaster("scan" + std::to_string(row++) + ".tif", 20, 10, {});
        ASSERT_TRUE(source);
        openAndApply(source, c.method, QString::fromLatin1(c.text));
        EXPECT_EQ(source->georeference(), QString::fromLatin1(c.georeference));
        const bool refused = *c.message != 0;
        ASSERT_EQ(messages.size(), refused ? 1u : 0u);
        if (refused) {
            EXPECT_TRUE(messages[0].text.contains(QLatin1String(c.message)));
            // A refusal leaves the dialog open for correction, so the test has to close it before
            // the next case opens it again.
            EXPECT_TRUE(dialog->property("opened").toBool());
            QMetaObject::invokeMethod(control("geolocationCloseButton"), "clicked");
        }
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), fixtures::kBackstopMs);
    }
}

TEST_F(GeolocationDialogTest, AGuidedCloseAsksForTheCoordinateSystemOnlyWhenItIsMissing)
{
    QSignalSpy coordinates(&sources, &fakes::GuidedSources::openCoordinatesDialog);
    // Without bounds the raster has no coordinate system, and the typed box does not give it one.
    // The close therefore asks for the coordinates dialog and leaves loadingSrcGeoData alone.
    Source* bare = openRaster("bare.tif", 20, 10, {});
    ASSERT_TRUE(bare);
    openAndApply(bare, 0, QStringLiteral("10 45 12 47"));
    QTRY_COMPARE_WITH_TIMEOUT(coordinates.size(), 1, fixtures::kBackstopMs);
    EXPECT_TRUE(sources.loadingSrcGeoData.isEmpty());

    Source* placed = openRaster("placed.tif", 20, 10, {});
    ASSERT_TRUE(placed);
    // With the coordinate system set beforehand, the close goes straight on with
    // loadingSrcGeoData(false), and the count of coordinate requests stays at 1.
    placed->setWKTDefinition(QStringLiteral("EPSG:4326"));
    openAndApply(placed, 2, QStringLiteral("10 0.1 0 47 0 -0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(sources.loadingSrcGeoData, QList<bool>{false}, fixtures::kBackstopMs);
    EXPECT_EQ(coordinates.size(), 1);

    // Reopened: the text field shows the georeference in effect.
    QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, QVariant::fromValue<QObject*>(placed)),
                              Q_ARG(QVariant, false));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), fixtures::kBackstopMs);
    control("geolocationMethod")->setProperty("currentIndex", 2);
    // Called after the method is set to 2, and expected to give back the six numbers as they were
    // typed.
    QMetaObject::invokeMethod(dialog, "fillText");
    EXPECT_EQ(control("geolocationText")->property("text").toString(), QStringLiteral("10 0.1 0 47 0 -0.1"));
}

}  // namespace
