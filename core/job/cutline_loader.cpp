// Placeholder until the cutline readers are merged: every load fails.

#include "job/cutline_loader.h"

int loadCutline(const std::string&, const Input*, int, std::unique_ptr<Cutline>*, ErrorInfo*)
{
    return -1;
}

int cutlineFromWkt(const std::string&, int, std::unique_ptr<Cutline>*, ErrorInfo*)
{
    return -1;
}
