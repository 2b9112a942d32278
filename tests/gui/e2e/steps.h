#pragma once
// Small steps the scenarios share: checks that say what failed, menu actions,
// windows shown or hidden, and the settings file as written on disk.

#include <QString>

class PageDriver;

namespace e2e {

// Long enough for a loaded machine; steps end as soon as they are done.
constexpr int stepTimeoutMs = 60000;

// `ok`, with "FAIL: what" on stderr when false.
bool check(bool ok, const QString& what);

// Triggers the menu action of that objectName, as its menu entry does.
bool trigger(PageDriver& pages, const QString& action);

// Waits until the window or item of that objectName is shown (or hidden).
bool waitShown(PageDriver& pages, const QString& objectName, bool shown = true);

// The program's settings file as it is on disk now ("" when absent).
QString settingsFileText();

}  // namespace e2e
