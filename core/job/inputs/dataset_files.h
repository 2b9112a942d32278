#pragma once
// The files an opened dataset reads later. GDAL opens a VRT without opening
// its sources; a read opens them, and a source that is a FIFO (in another
// folder, under another name) then holds the reader for good, in a preview
// or in warping, and one that is a tile set is read as it is (its
// description whole). A raster dataset lists them by name, existence looked
// at only; a VRT among them (known by its content, whatever its name) is
// read for its sources, "vrt://" names too, which GDAL does not list. A name
// through GDAL's virtual file systems ("/vsizip/a.zip/b.vrt") is looked at
// through the file on disk it lies in, then read through them (see
// virtual_files.h). Vector datasets are not asked: OGR's VRT opens its
// sources to list them.

#include <gdal_priv.h>

#include <set>
#include <string>
#include <vector>

#include "job/base/error_info.h"
#include "job/input_check.h"
#include "job/inputs/vrt_sources.h"

// The look at the files a dataset reads, begun before GDAL opens the
// dataset's own file (a warped VRT opens its source in GDAL's open) and
// ended right after the open, before anything reads. A file that would hold
// a reader (by the rule of waitingFileOf; for a name through GDAL's virtual
// file systems, the file on disk it lies in) is refused with (1, 13) naming
// it; `check` (none: nothing asked) is asked of every file, and may refuse
// it with its error. A name of a raster at a memory address
// ("MEM:::DATAPOINTER=...", which no program opens) is refused with (1, 18)
// naming it. A file that is a VRT has its XML read (within
// kVrtByteLimit, else (1, 16) naming it) and its sources looked at
// likewise, eight levels below the dataset's own file; a VRT deeper still
// is refused with (1, 17) naming it. Each file is looked at once.
class DatasetFilesLook {
public:
    DatasetFilesLook(const InputCheck& check, ErrorInfo* error) : check_(check), error_(error) {}

    // The file about to be opened; `checked`: its opener asked the check of
    // it already. 0, or -1 with the error.
    int beforeOpening(const std::string& path, bool checked);
    // The files GDAL lists for the opened dataset. 0, or -1 with the error.
    int afterOpening(GDALDataset& dataset);

private:
    int lookAt(const std::vector<std::string>& files, int level);
    int lookInto(const VrtSources& sources, int level);
    int ask(const std::string& file);

    const InputCheck& check_;
    ErrorInfo* error_;
    std::set<std::string> seen_;     // looked at, so that one listed by many is read once
    std::set<std::string> checked_;  // asked of the check (by the opener too)
};

// Both halves of the look, with the installed check, for a dataset opened
// already whose own file's check its opener asked.
int refuseWaitingDatasetFiles(GDALDataset& dataset, ErrorInfo* error);

// The look at a file about to be opened (a watermark image, a cutline):
// the file itself, those beside it that would wait, `check` asked of it,
// and when it is a VRT, its sources.
int refuseFilesBeforeOpening(const std::string& path, const InputCheck& check, ErrorInfo* error);
