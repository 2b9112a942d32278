#pragma once
// What the report and feedback commands share: their options, opening a
// window through its menu action and filling its fields.

#include <QHash>
#include <QString>
#include <QStringList>

class PageDriver;

namespace supportforms {

// "--name VALUE" pairs; false (with a line on stderr) for anything else or
// a required option missing.
bool readOptions(const QStringList& arguments, const QStringList& known, const QStringList& required,
                 QHash<QString, QString>* options);

// Triggers the menu action and waits until the window of that name shows.
bool open(PageDriver& pages, const QString& action, const QString& window);

// Types into a one-line field; sets the text of a text area.
bool typeInto(PageDriver& pages, const QString& field, const QString& text);
bool setText(PageDriver& pages, const QString& area, const QString& text);

// Clicks the button and waits until the window closes (true) or the time is up.
bool submitUntilClosed(PageDriver& pages, const QString& button, const QString& window);

}  // namespace supportforms
