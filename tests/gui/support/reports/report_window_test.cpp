// The report window as a person sees it: the INPUT tab draws the selected
// input's description from its first line, or its busy sign while it is
// made, whether the description came while the tab showed or while it was
// hidden, with one input or several.

#include <algorithm>
#include <memory>

#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "app/loader/service_rows.h"
#include "support/analytics_service.h"
#include "support/reports/report_fixture.h"

namespace guitest {
namespace {

const QString kTiffDescription = QStringLiteral("Driver: GTiff/GeoTIFF\n");

// The real window over the fixture's report service.
template <class Fixture>
class ReportWindowOn : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        if (this->HasFatalFailure()) return;
        static const bool registered = [] {
            for (const QmlTypeRow& row : qmlTypeRows()) row.registerType();
            return true;
        }();
        (void)registered;
        const ServiceManager* registry = ServiceManager::instance();
        QQmlContext* context = engine.rootContext();
        context->setContextProperty(QStringLiteral("report"), this->report);
        context->setContextProperty(QStringLiteral("error"), this->errors);
        context->setContextProperty(QStringLiteral("namespace"), registry->get<Namespace>());
        context->setContextProperty(QStringLiteral("analytics"), registry->get<AnalyticsService>());
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/QML/Application/windows/ReportWindow.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    }
    void TearDown() override { window.reset(); }

    QQuickItem* item(const char* name) const { return window->findChild<QQuickItem*>(QLatin1String(name)); }

    // Shows the window and waits until it is on the (offscreen) screen.
    bool show()
    {
        window->setVisible(true);
        return this->turnUntil([this] { return window->isExposed(); });
    }
    void showTab(int index) { item("reportTabBar")->setProperty("currentIndex", index); }
    // A click in the middle of the item, as a person's.
    void click(const QQuickItem* target)
    {
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          target->mapToScene({target->width() / 2, target->height() / 2}).toPoint());
    }

    QString shownText() const { return item("reportFileInfo")->property("text").toString(); }
    // Dark pixels the window draws where the item stands (text and the busy
    // sign are dark on the light page).
    int inkOf(const QQuickItem* shown) const
    {
        if (!shown || !shown->isVisible() || shown->width() <= 0 || shown->height() <= 0) return 0;
        const QImage picture = window->grabWindow();
        const qreal ratio = picture.devicePixelRatio();
        const QRect area =
            QRectF(shown->mapToScene({0, 0}) * ratio, shown->size() * ratio).toRect() & picture.rect();
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) ink += qGray(picture.pixel(x, y)) < 100;
        return ink;
    }
    int inkOf(const char* name) const { return inkOf(item(name)); }
    // Dark pixels where the text's first line belongs, from its first
    // character to its last, within the text's view: none when the view
    // shows nothing there or is scrolled past it.
    int firstLineInk() const
    {
        QQuickItem* text = item("reportFileInfo");
        const QQuickItem* view = item("reportFileInfoView");
        const auto place = [text](int position) {
            QRectF box;
            QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, box), Q_ARG(int, position));
            return text->mapToScene(box.topLeft());
        };
        const QPointF start = place(0);
        const QPointF end = place(int(shownText().indexOf(QLatin1Char('\n'))));
        const QRectF line(start, QPointF(end.x(), start.y() + text->property("cursorRectangle").toRectF().height()));
        if (!view->isVisible() || !QRectF(view->mapToScene({0, 0}), view->size()).contains(line)) return 0;
        const QImage picture = window->grabWindow();
        const qreal ratio = picture.devicePixelRatio();
        const QRect area = QRectF(line.topLeft() * ratio, line.size() * ratio).toRect() & picture.rect();
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) ink += qGray(picture.pixel(x, y)) < 100;
        return ink;
    }
    bool textDrawn(const QString& start) const { return shownText().startsWith(start) && firstLineInk() > 0; }
    // The input's description, drawn.
    bool descriptionDrawn(const QString& file) const
    {
        return textDrawn(kTiffDescription) && shownText().contains(QLatin1Char('/') + file + QLatin1Char(' '));
    }
    // The file list's row that shows the file, drawn; null when there is none.
    QQuickItem* drawnRow(const QString& file) const
    {
        const auto* list = item("reportFileList");
        const auto* rows = list ? qvariant_cast<QQuickItem*>(list->property("contentItem")) : nullptr;
        if (!rows) return nullptr;
        for (QQuickItem* row : rows->childItems())
            if (row->property("text").toString() == file && inkOf(row) > 0) return row;
        return nullptr;
    }
    // The sign is drawn whole (a fade-in left half-way leaves it faint or
    // unseen), then seen in the window's picture. The picture is taken only
    // then: taking it renders a frame, which would move a fade along.
    bool busyDrawn() const
    {
        return shownText().isEmpty() && drawnOpacity(item("reportFileInfoIndicator")) >= 1.0 &&
               inkOf("reportFileInfoIndicator") > 0;
    }
    // The opacity the most opaque drawn part (a leaf) of the item shows with.
    static qreal drawnOpacity(const QQuickItem* shown)
    {
        if (!shown || !shown->isVisible()) return 0;
        const QList<QQuickItem*> children = shown->childItems();
        if (children.isEmpty()) {
            qreal opacity = 1;
            for (const QQuickItem* up = shown; up; up = up->parentItem()) opacity *= up->opacity();
            return opacity;
        }
        qreal most = 0;
        for (const QQuickItem* child : children) most = std::max(most, drawnOpacity(child));
        return most;
    }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

using ReportWindowTest = ReportWindowOn<HeldInputReportTest>;
// The task's GeoTIFFs are added by each test.
using GeoTiffReportWindowTest = ReportWindowOn<ReportTest>;

// The GeoTIFF's description, asked for as the form opens, lands while the
// REPORT tab shows. Later, the busy sign shown for the held input goes and
// comes back while the REPORT tab shows (another input chosen and the held
// one again).
TEST_F(ReportWindowTest, TheInputTabDrawsWhatCameWhileItWasHidden)
{
    const int tiffRow = 1 - heldRow;
    report->setSelected(tiffRow);
    ASSERT_TRUE(show());
    ASSERT_TRUE(turnUntil([this] { return !report->describing(); }));
    showTab(2);
    EXPECT_TRUE(turnUntil([this] { return textDrawn(kTiffDescription); })) << shownText().toStdString();
    report->setSelected(heldRow);
    ASSERT_TRUE(turnUntil([this] { return busyDrawn(); }));

    showTab(0);
    report->setSelected(tiffRow);
    report->setSelected(heldRow);
    showTab(2);
    EXPECT_TRUE(turnUntil([this] { return busyDrawn(); }));
    gate.open();
}

// The form closed on the INPUT tab while the held input showed its busy
// sign opens again on that tab: the sign shows, then the description once
// it came.
TEST_F(ReportWindowTest, TheInputTabOpenedAgainDrawsTheBusySignThenTheText)
{
    ASSERT_TRUE(show());
    showTab(2);
    report->setSelected(heldRow);
    ASSERT_TRUE(turnUntil([this] { return busyDrawn(); }));
    window->setVisible(false);
    ASSERT_TRUE(show());
    EXPECT_TRUE(turnUntil([this] { return busyDrawn(); }));

    gate.open();
    EXPECT_TRUE(turnUntil([this] { return textDrawn(QStringLiteral("Driver: VelmoraSlowRead/")); }));
    EXPECT_EQ(drawnOpacity(item("reportFileInfoIndicator")), 0);
}

// The only input's description, which came while the REPORT tab showed, is
// drawn once the INPUT tab shows, without a touch.
TEST_F(GeoTiffReportWindowTest, TheInputTabDrawsTheOnlyInput)
{
    taskWithGeoTiff(QStringLiteral("first.tif"));
    ASSERT_TRUE(show());
    ASSERT_EQ(report->rows(), 1);
    ASSERT_TRUE(turnUntil([this] { return !report->describing(); }));
    showTab(2);
    EXPECT_TRUE(turnUntil([this] { return descriptionDrawn(QStringLiteral("first.tif")); }))
        << shownText().toStdString();
}

// The form shown for a task without inputs, then closed while one is added:
// shown again, its INPUT tab answers a click and draws the input's
// description.
TEST_F(GeoTiffReportWindowTest, AnInputAddedToTheTaskOfAClosedFormIsDrawn)
{
    ASSERT_TRUE(tasks->newTask());
    ASSERT_TRUE(show());
    window->setVisible(false);

    taskWithGeoTiff(QStringLiteral("first.tif"));
    ASSERT_TRUE(show());
    click(item("reportTabInput"));
    EXPECT_TRUE(turnUntil([this] { return descriptionDrawn(QStringLiteral("first.tif")); }))
        << shownText().toStdString();
}

// The form shown with one input, then closed while a second is added: shown
// again, it lists both, the first still chosen, and a click on the second
// row draws the second's description.
TEST_F(GeoTiffReportWindowTest, AnInputAddedWhileTheFormWasClosedIsListedAndChosen)
{
    taskWithGeoTiff(QStringLiteral("first.tif"));
    ASSERT_TRUE(show());
    showTab(2);
    ASSERT_TRUE(turnUntil([this] { return descriptionDrawn(QStringLiteral("first.tif")); }));
    window->setVisible(false);

    taskWithGeoTiff(QStringLiteral("second.tif"));
    ASSERT_TRUE(show());
    showTab(2);
    QQuickItem* second = nullptr;
    EXPECT_TRUE(turnUntil([&] {
        second = drawnRow(QStringLiteral("second.tif"));
        return second && drawnRow(QStringLiteral("first.tif")) && descriptionDrawn(QStringLiteral("first.tif"));
    })) << shownText().toStdString();
    ASSERT_NE(second, nullptr);
    click(second);
    EXPECT_TRUE(turnUntil([this] { return descriptionDrawn(QStringLiteral("second.tif")); }))
        << shownText().toStdString();
}

}  // namespace
}  // namespace guitest
