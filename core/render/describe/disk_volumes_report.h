#pragma once
// The disk table of the console tiler's problem report.

#include <istream>
#include <string>

// One line per mounted disk file system (render/platform/platform.h,
// diskVolumes): "  %-10s (%s, %s): \t %11s | %11s free\n" with the mount
// point, the device and the file-system type ("unknown" when not known), the
// size and the free bytes (formatByteSize).
std::string diskVolumesReport();

// The same from a text in the layout of /proc/self/mounts.
std::string diskVolumesReportFrom(std::istream& mounts);
