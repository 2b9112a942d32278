// vector-keys: a saved vector task of two GeoPackages (one layer each) opened
// on the start page and taken to the Output Vector Tiles page, where the
// chosen output layer's lines stand out from its selection, Up and
// Down move the selection in the list that has the focus (the output
// layers) and Delete, once an attribute row is chosen, removes that
// attribute rather than its layer. The "Add attributes" dialog then offers
// the source layer's fields and takes the removed one back, and the "Add
// source" dialog lists the layers of both inputs and adds the other input's
// layer to the chosen output layer.

#include <iostream>

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickWindow>
#include <QTest>
#include <QTextStream>

#include "e2e/row_contrast.h"
#include "e2e/screenshots.h"
#include "e2e/workflow_steps.h"
#include "walkthrough/command_table.h"
#include "walkthrough/listed_chooser.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"
#include "tools/main_thread_guard/driver_scope.h"

namespace {

constexpr int keyMs = 200;

bool vectorKeysFailed(const std::string& what)
{
    std::cerr << "e2e: " << what << '\n';
    return false;
}

// Two GeoPackages with a line layer each ("roads", "streets") and a task
// file of both; the task file's path, or empty.
QString writeVectorTask(const QString& folder)
{
    const DriverFileScope driver;  // the scenario's own files
    const QDir dir(folder);
    const QString json = dir.filePath(QStringLiteral("lines.geojson"));
    QFile lines(json);
    if (!lines.open(QIODevice::WriteOnly | QIODevice::Text)) return QString();
    QTextStream(&lines) << R"({"type": "FeatureCollection", "features": [{"type": "Feature",
        "properties": {"name": "main", "lanes": 2},
        "geometry": {"type": "LineString", "coordinates": [[14, 50], [15, 50.5]]}}]})";
    lines.close();
    QStringList inputs;
    for (const QString& layer : {QStringLiteral("roads"), QStringLiteral("streets")}) {
        const QString gpkg = dir.filePath(layer + QStringLiteral(".gpkg"));
        QFile::remove(gpkg);
        if (QProcess::execute(QStringLiteral("ogr2ogr"), {QStringLiteral("-f"), QStringLiteral("GPKG"), gpkg, json,
                                                          QStringLiteral("-nln"), layer}) != 0)
            return QString();
        inputs << gpkg;
    }
    const QString file = dir.filePath(QStringLiteral("v.vlp"));
    QFile task(file);
    if (!task.open(QIODevice::WriteOnly | QIODevice::Text)) return QString();
    QTextStream out(&task);
    out << "-o \"" << dir.filePath(QStringLiteral("v.mbtiles")) << "\"\n-zoom 0 4\n";
    for (const QString& input : inputs) out << '"' << input << "\"\n";
    return file;
}

QObject* selectedLayer(PageDriver& pages)
{
    return pages.windowObject("outputLayers")->property("selected").value<QObject*>();
}

QString selectedName(PageDriver& pages)
{
    QObject* layer = selectedLayer(pages);
    return layer ? layer->property("name").toString() : QString();
}

void press(PageDriver& pages, Qt::Key key)
{
    QTest::keyClick(pages.window(), key);
    pages.settle(keyMs);
}

QAbstractItemModel* listModel(PageDriver& pages, const char* list)
{
    QObject* view = pages.object(QLatin1String(list));
    return view ? qobject_cast<QAbstractItemModel*>(view->property("model").value<QObject*>()) : nullptr;
}

// Clicks the button and waits until the dialog of that name is open; its
// list's model then.
QAbstractItemModel* openedList(PageDriver& pages, const char* button, const char* dialog, const char* list)
{
    QObject* shown = pages.object(QLatin1String(dialog));
    if (!shown || !pages.click(QLatin1String(button)) ||
        !pages.waitFor([&] { return shown->property("opened").toBool(); }, e2e::stepTimeoutMs))
        return nullptr;
    return listModel(pages, list);
}

// The row whose text of `role` is `text`, or -1; each row's texts printed.
int rowOf(QAbstractItemModel* model, const char* what, const QList<QByteArray>& roles, const QByteArray& role,
          const QString& text)
{
    const QHash<int, QByteArray> names = model->roleNames();
    int found = -1;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList texts;
        for (const QByteArray& name : roles) texts << model->index(row, 0).data(names.key(name)).toString();
        std::cout << what << ": " << texts.join(QStringLiteral(" | ")).toStdString() << std::endl;
        if (model->index(row, 0).data(names.key(role)).toString() == text) found = row;
    }
    return found;
}

// Ticks the row's `role` as its check box or click does.
bool tick(QAbstractItemModel* model, int row, const QByteArray& role)
{
    return row >= 0 && model->setData(model->index(row, 0), true, model->roleNames().key(role));
}

bool attributeAddedBack(PageDriver& pages, QObject* attributes, const QString& removed, int rows)
{
    QAbstractItemModel* offered = openedList(pages, "addAttributesButton", "addAttributesDialog", "addAttributesList");
    if (!offered) return vectorKeysFailed("the Add attributes dialog did not open");
    const int row = rowOf(offered, "offered attribute", {"name", "type"}, "name", removed);
    if (!tick(offered, row, "add") || !pages.click(QStringLiteral("addSelectedAttributesButton")) ||
        !pages.waitFor([&] { return attributes->property("rows").toInt() == rows; }, e2e::stepTimeoutMs))
        return vectorKeysFailed("the removed attribute " + removed.toStdString() + " was not added back");
    return true;
}

bool sourceAdded(PageDriver& pages)
{
    QObject* layer = selectedLayer(pages);
    QAbstractItemModel* offered = openedList(pages, "addSourceButton", "addSourceDialog", "addSourceList");
    if (!offered) return vectorKeysFailed("the Add source dialog did not open");
    const int row = rowOf(offered, "offered source", {"sourcename", "layername"}, "layername", QStringLiteral("roads"));
    if (!tick(offered, row, "selected") || !pages.click(QStringLiteral("addSelectedSourceButton")) ||
        !pages.waitFor([&] { return layer->property("numSources").toInt() == 2; }, e2e::stepTimeoutMs))
        return vectorKeysFailed("the layer roads was not added to streets");
    return true;
}

bool runKeys(PageDriver& pages)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("vector"));
    QDir().mkpath(folder);
    const QString taskFile = writeVectorTask(folder);
    if (taskFile.isEmpty()) return vectorKeysFailed("the task file was not made");
    ListedChooser chooser;
    MessageAnswers messages(pages, false);
    chooser.answers = {taskFile};
    if (!e2e::shown(pages, QStringLiteral("openTaskButton")) || !pages.click(QStringLiteral("openTaskButton")) ||
        !e2e::shown(pages, QStringLiteral("InputPage")) || !pages.click(QStringLiteral("inputNextButton")) ||
        !e2e::screenshotPage(pages, QStringLiteral("OutputVectorTilesPage")))
        return false;

    if (!pages.click(QStringLiteral("outputLayerRow1"))) return false;
    pages.settle(keyMs);
    // Readable: each line reaches the contrast the web's rules ask of body text.
    if (!e2e::rowTextReadable(pages, pages.item(QStringLiteral("outputLayerRow1")), 4.5)) return false;
    const struct { Qt::Key key; const char* layer; } steps[] = {
        {Qt::Key_Up, "roads"}, {Qt::Key_Up, "roads"}, {Qt::Key_Down, "streets"}, {Qt::Key_Down, "streets"}};
    for (const auto& step : steps) {
        press(pages, step.key);
        if (selectedName(pages) != QLatin1String(step.layer))
            return vectorKeysFailed("the output layers' selection is " + selectedName(pages).toStdString() + ", not " + step.layer);
    }

    QObject* attributes = selectedLayer(pages)->property("attributesService").value<QObject*>();
    const int before = attributes->property("rows").toInt();
    QAbstractItemModel* shownAttributes = listModel(pages, "attributesList");
    const QString removed =
        shownAttributes ? shownAttributes->index(0, 0).data(shownAttributes->roleNames().key("a_sname")).toString() : QString();
    if (!pages.click(QStringLiteral("attributeRow0"))) return false;
    pages.settle(keyMs);
    press(pages, Qt::Key_Delete);
    if (attributes->property("rows").toInt() != before - 1 || selectedName(pages) != QLatin1String("streets"))
        return vectorKeysFailed("Delete did not remove the chosen attribute alone");
    std::cout << "vector-keys: selection and removal follow the focused list" << std::endl;
    return attributeAddedBack(pages, attributes, removed, before) && sourceAdded(pages);
}

const CommandRegistration vectorKeysScenario({QStringLiteral("vector-keys"), QString(),
    [](PageDriver& pages, const QStringList&) { return runKeys(pages) ? 0 : 1; }});

}  // namespace
