/*
 * Drives a coordinate-system search through the dialog's own controls and prints what it shows.
 * Each step waits for the control it needs, and the first one that fails ends the walk with false.
 * The note's text is the signal that the search is over; only then are the note and the result
 * rows printed.
 */
#include "walkthrough/crs_search_step.h"

#include <iostream>

#include <QAbstractItemModel>
#include <QQuickItem>

#include "walkthrough/page_driver.h"

namespace {

constexpr int answerTimeoutMs = 60000;

const QString firstRow = QStringLiteral("inputRow0");
const QString editCoordinates = QStringLiteral("coordinatesEditButton");
const QString searchTab = QStringLiteral("crsSearchTab");
const QString searchField = QStringLiteral("crsSearchField");
const QString noteLabel = QStringLiteral("crsSearchNote");

QString noteText(PageDriver& pages)
{
    // A missing label reads as empty text, which answered() takes as still searching, so the wait
    // goes on.
    QObject* note = pages.find(noteLabel);
    return note ? note->property("text").toString() : QString();
}

// The note tells the search's end: hits, none, or an error.
bool answered(const QString& note)
{
    // "Found" is matched as a prefix, so text may follow it; the two errors must match in full.
    return note.startsWith(QLatin1String("Found")) || note == QLatin1String("Server response error")
           || note == QLatin1String("Malformed server response");
}

void printTree(QAbstractItemModel* model)
{
    if (!model) return;
    const QHash<int, QByteArray> names = model->roleNames();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        // Roles are looked up by name; an unknown one becomes -1 but still adds a cell, so each
        // row keeps four columns.
        for (const char* role : {"code", "name", "area", "accuracy"})
            cells << model->index(row, 0).data(names.key(role, -1)).toString();
        std::cout << "crs-row: " << cells.join(QStringLiteral(" | ")).toStdString() << '\n';
    }
    std::cout.flush();
}

}  // namespace

bool runCrsSearch(PageDriver& pages, const QString& text)
{
    if (!pages.click(firstRow) || !pages.click(editCoordinates)) return false;
    if (!pages.waitFor([&] { auto* tab = qobject_cast<QQuickItem*>(pages.find(searchTab));
                             return tab && tab->isVisible(); }, answerTimeoutMs)
        || !pages.click(searchTab))
        return false;
    if (!pages.waitFor([&] { auto* field = qobject_cast<QQuickItem*>(pages.find(searchField));
                             return field && field->isVisible(); }, answerTimeoutMs))
        return false;
    if (!pages.type(searchField, text, true)) return false;
    if (!pages.waitFor([&] { return answered(noteText(pages)); }, answerTimeoutMs)) {
        std::cerr << "walkthrough: no answer to the coordinate-system search\n";
        return false;
    }
    pages.settle(200);
    std::cout << "crs-note: " << noteText(pages).toStdString() << '\n';
    // The dialog's result tree shows the search service's top rows.
    printTree(qobject_cast<QAbstractItemModel*>(pages.contextObject("crsdex")));
    // An error note counts as an answer too: true means the search ended, not that it found rows.
    return true;
}
