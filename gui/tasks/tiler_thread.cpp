#include "tasks/tiler_thread.h"

TilerThread::TilerThread(TilingJob* job) : job_(job) {}
