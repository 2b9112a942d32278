#pragma once
// Where a scenario leaves what it made, and screenshots of the main window.

#include <QString>

class PageDriver;
class QImage;

namespace e2e {

// VELMORA_GUI_ARTIFACTS when set, else "velmora-gui-e2e" in the temporary
// folder; with `sub`, that folder below it ("create", "merge"). Made when
// missing.
QString artifactsFolder(const QString& sub = QString());

// True when the image shows more than a couple of colours: a window whose
// drawing failed is one plain colour.
bool notBlank(const QImage& image);

// Waits until the page (its root's objectName, a WizardPage.Pages
// enumerator) is shown, lets it draw, then saves the main window as
// "<page>.png" in the artifacts folder. A window's objectName
// ("globalSettingsWindow") saves that window. False, with a line on stderr,
// when the page is not shown, the picture is blank or cannot be saved.
bool screenshotPage(PageDriver& pages, const QString& page);

}  // namespace e2e
