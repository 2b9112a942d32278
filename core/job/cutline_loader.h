#pragma once
// Loading cutlines: from a file (vector data or a text file of "x,y" vertices)
// and from a WKT text.

#include <memory>
#include <string>

#include "job/cutline.h"
#include "job/error_info.h"

class Input;

// Loads the cutline in `path`. `projected` 1: the coordinates are
// georeferenced, 0: they are pixels of `input`. 0, or -1 with the error filled
// when the loader has a message; warnings may be left in the record on success.
int loadCutline(const std::string& path, const Input* input, int projected, std::unique_ptr<Cutline>* out,
                ErrorInfo* error);

// A cutline from a WKT polygon or multipolygon.
int cutlineFromWkt(const std::string& wkt, int projected, std::unique_ptr<Cutline>* out, ErrorInfo* error);
