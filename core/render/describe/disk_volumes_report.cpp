/*
 * Formats mounted volumes as aligned text lines; both public functions use one formatter and
 * differ only in whether the volumes come from the system or from a given stream.
 */
#include "render/describe/disk_volumes_report.h"

#include "job/base/utilities.h"
#include "render/platform/platform.h"

namespace {

std::string orUnknown(const std::string& text)
{
    return text.empty() || text == "none" ? "unknown" : text;
}

std::string reportOf(const std::vector<DiskVolume>& volumes)
{
    // An empty list gives an empty text, since there is no heading line.
    std::string report;
    for (const DiskVolume& volume : volumes) {
        report += formatText("  %-10s (%s, %s): \t %11s | ", volume.mountPoint.c_str(), orUnknown(volume.device).c_str(),
                             orUnknown(volume.fileSystem).c_str(), formatByteSize(volume.size).c_str()) +
                  formatText("%11s free\n", formatByteSize(volume.free).c_str());
    }
    return report;
}

}  // namespace

std::string diskVolumesReport()
{
    return reportOf(diskVolumes());
}

std::string diskVolumesReportFrom(std::istream& mounts)
{
    return reportOf(diskVolumesFrom(mounts));
}
