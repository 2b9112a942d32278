#pragma once
// The in-memory files of a WMTS job's input: GDAL's service description,
// which is the job's only input, and the downloaded capabilities it reads.
// The WMTS preparation (render/wmts/) writes them; the job that made them
// deletes them when it is destroyed. They are process-wide: one WMTS job is
// prepared at a time.

class TilingJob;

// GDAL's service description of the prepared job: its input.
inline constexpr char kWmtsInputPath[] = "/vsimem/wmts_input.xml";
// The downloaded capabilities document that GDAL reads.
inline constexpr char kWmtsCapabilitiesPath[] = "/vsimem/wmts_capabilities.xml";

// Records the job as the one that made the in-memory files.
void claimWmtsMemoryFiles(const TilingJob* job);

// Deletes the in-memory files when this job made them. Called when a job is
// destroyed.
void releaseWmtsInput(const TilingJob* job);
