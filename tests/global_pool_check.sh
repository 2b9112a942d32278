#!/bin/bash
# Qt's global thread pool is the window's: Qt's painting splits large fills
# over it and waits for them. Nothing of the graphical program runs there,
# so that work waiting on a file never holds the window: no source under
# gui/ names QThreadPool::globalInstance or QtConcurrent::run; each one that
# does is printed with its file and line.
# Usage: global_pool_check.sh SOURCE_ROOT
set -u
root="$1"
found=$(grep -rnE 'QThreadPool::globalInstance|QtConcurrent::run|QtConcurrent::map' "$root/gui" \
    --include='*.cpp' --include='*.h' | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//')
if [[ -n "$found" ]]; then
    echo "${found//"$root"\//}" | sed 's/$/  <- runs on the global thread pool/'
    exit 1
fi
exit 0
