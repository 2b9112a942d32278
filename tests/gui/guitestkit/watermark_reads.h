#pragma once
// The settings read a watermark image file on a worker: a test waits for the
// read to come (a generous backstop, never a fixed time) before it looks.

#include <QString>
#include <QTest>

#include "app/settings/settings_service.h"

namespace guitest {

// True once no watermark image file is being read.
inline bool watermarkRead(const SettingsService& settings)
{
    return QTest::qWaitFor([&settings] { return !settings.watermarkLoading(); }, 60000);
}

// Chooses the image file as the watermark and waits for its read; true when
// it became the watermark's file.
inline bool chooseWatermark(SettingsService& settings, const QString& path)
{
    return settings.setWatermarkPath(path) && watermarkRead(settings) && settings.watermarkPath() == path;
}

// Switches to the image watermark and waits for its read.
inline void useWatermarkImage(SettingsService& settings)
{
    settings.setUseWatermark(SettingsService::WatermarkImage);
    watermarkRead(settings);
}

}  // namespace guitest
