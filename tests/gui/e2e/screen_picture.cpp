#include "e2e/screen_picture.h"

#include <cstdlib>
#include <iostream>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QQuickWindow>

#include "e2e/screenshots.h"
#include "e2e/steps.h"
#include "walkthrough/page_driver.h"
#include "tools/main_thread_guard/driver_scope.h"

namespace e2e {

namespace {

// Only a backstop: the waits end once the window is shown and the screen agrees.
constexpr int shownTimeoutMs = stepTimeoutMs;
constexpr int pictureDrawMs = 500;
// A pixel of the screen matches the window's own when no channel differs
// by more than this; nine in ten sampled pixels must match.
constexpr int channelTolerance = 8;
constexpr double matchingShare = 0.9;

bool pictureFailed(const QString& what)
{
    std::cerr << "e2e: " << what.toStdString() << '\n';
    return false;
}

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= channelTolerance && std::abs(qGreen(a) - qGreen(b)) <= channelTolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= channelTolerance;
}

// The share of sampled pixels where the two pictures agree.
double agreement(const QImage& drawn, const QImage& screen)
{
    const int width = std::min(drawn.width(), screen.width());
    const int height = std::min(drawn.height(), screen.height());
    int samples = 0;
    int same = 0;
    for (int y = 0; y < height; y += 3)
        for (int x = 0; x < width; x += 3, ++samples)
            if (near(drawn.pixel(x, y), screen.pixel(x, y))) ++same;
    return samples == 0 ? 0.0 : double(same) / samples;
}

}  // namespace

QImage screenPicture(const QRect& area)
{
    // netpbm turns the server's XWD framebuffer into a PPM, which QImage reads.
    QProcess convert;
    convert.start(QStringLiteral("xwdtopnm"), {qEnvironmentVariable("VELMORA_E2E_FRAMEBUFFER")});
    if (!convert.waitForFinished(shownTimeoutMs) || convert.exitCode() != 0) {
        pictureFailed(QStringLiteral("xwdtopnm cannot read the framebuffer ") + qEnvironmentVariable("VELMORA_E2E_FRAMEBUFFER"));
        return {};
    }
    QImage screen;
    if (!screen.loadFromData(convert.readAllStandardOutput(), "PPM")) {
        pictureFailed(QStringLiteral("the framebuffer is not a picture"));
        return {};
    }
    return screen.copy(area.intersected(screen.rect())).convertToFormat(QImage::Format_RGB32);
}

bool drawnOnScreen(PageDriver& pages, QQuickWindow* window, const QString& name)
{
    if (!window || !pages.waitFor([window] { return window->isExposed(); }, shownTimeoutMs))
        return pictureFailed(name + QStringLiteral(" is not shown"));
    // A loaded machine puts the window's frame on the screen late: the
    // pictures are compared again until they agree or the time is up.
    QElapsedTimer clock;
    clock.start();
    QImage screen;
    double share = 0.0;
    do {
        pages.settle(pictureDrawMs);
        const QImage drawn = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        screen = screenPicture(window->geometry());
        if (screen.isNull()) return false;
        share = agreement(drawn, screen);
    } while ((share < matchingShare || !notBlank(screen)) && clock.elapsed() < shownTimeoutMs);
    const QString file = QDir(artifactsFolder()).filePath(name + QStringLiteral("-screen.png"));
    {
        const DriverFileScope driver;
        screen.save(file);
    }
    std::cout << "screen picture: " << file.toStdString() << ", " << int(share * 100) << "% as drawn" << std::endl;
    if (!notBlank(screen)) return pictureFailed(name + QStringLiteral(": the screen shows one plain colour where it stands"));
    return share >= matchingShare || pictureFailed(name + QStringLiteral(": the screen does not show what the window drew"));
}

}  // namespace e2e
