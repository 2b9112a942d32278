#pragma once
// The updater's private download folder in the temporary folder
// ("velmora-update-download-XXXXXX", the user's alone), locked by the running
// updater for as long as it exists and removed with it (`LockedFolder`).
// `removeAbandoned` removes the folders of updaters that were killed.

#include "locked_folder.h"

class DownloadFolder : public LockedFolder {
public:
    DownloadFolder();

    static void removeAbandoned();
};
