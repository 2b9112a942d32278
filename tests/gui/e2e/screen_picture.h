#pragma once
// What the virtual screen itself shows, read from the X server's framebuffer
// (the Xvfb -fbdir file run_e2e.sh names in VELMORA_E2E_FRAMEBUFFER), not
// from the program's own rendering: a window that draws its frame but shows
// black on the display is caught here.

#include <QImage>
#include <QRect>
#include <QString>

class PageDriver;
class QQuickWindow;

namespace e2e {

// The part of the screen inside `area`; null, with a line on stderr, when
// the framebuffer cannot be read.
QImage screenPicture(const QRect& area);

// Waits until the window is shown and has drawn, then checks that the
// screen where it stands shows what the window drew (not one plain colour)
// and saves that part of the screen as "<name>-screen.png" in the artifacts
// folder. False, with a line on stderr, otherwise.
bool drawnOnScreen(PageDriver& pages, QQuickWindow* window, const QString& name);

}  // namespace e2e
