#pragma once
// The output of a run as the run makes it. Every route makes its output
// through openMainStore or makeOutputFolder, and both claim it first: the
// job knows, and tells its run-made callback, where the output is made and
// whether it is the run's own, before its first byte exists.

#include <string>

class TilingJob;

// The name of a run's temporary folder in its work folder, before the six
// characters mkdtemp makes unique.
inline constexpr const char* kRunFolderPrefix = "tmp_velmora_";

// Whether a folder named as the output counts as empty: it holds nothing
// but the temporary folders of runs that are gone (killed), which the run
// that takes the folder removes. A folder of a run still going is
// something; a folder that cannot be listed holds nothing.
bool isEmptyOutputFolder(const std::string& folder);

// Claims the job's output right before it is made (TilingJob::claimOutput):
// at its made path, owned when the run does not resume and nothing is there
// yet, or a folder that holds nothing but the run's own temporary folder
// (made there before, when the work folder is the output folder) once the
// temporary folders of runs that are gone are removed from it: a folder the
// run found empty.
void claimRunOutput(TilingJob& job);

// Claims the output folder and makes it; an existing folder is accepted.
// 0, or -1 with errno set.
int makeOutputFolder(TilingJob& job);

// Where a file opened or created at `path` lands: a link at its end is
// followed to the name it holds (a dangling one too: opening it creates
// that file), a relative one from the link's folder, at most 40 links.
std::string madeOutputPath(const std::string& path);

// Removes an output at its made path: a folder the run made with
// everything in it, a file with its SQLite side files ("-journal", "-wal",
// "-shm"; a journal left beside a later store of the same name would be
// played back into it). Of a folder the run found (`foundFolder`), only
// what is in it goes, but for the temporary folders of runs, each its
// run's to remove: the folder itself stays, be it the current one. Touches
// no job: the bound on stopping calls it while the run's threads may still
// work.
void removeRunOutput(const std::string& madePath, bool foundFolder);
