#pragma once
// Building blocks shared by the HTML viewer pages: library tags, the
// opacity slider, tile addresses by naming, basemaps and numbers.

#include <string>

#include "render/viewers/viewer_addresses.h"
#include "render/viewers/viewer_facts.h"

// <link> of a style sheet and <script> of a script file, with the integrity
// check when the file has a hash.
std::string styleLink(const LibraryFile& file);
std::string scriptElement(const LibraryFile& file);

// The style and script elements of Leaflet with its mouse-position control,
// and of OpenLayers, one indented line each.
std::string leafletLibraries(const ViewerAddresses& addresses);
std::string openLayersLibraries(const ViewerAddresses& addresses);

// The opacity slider (a range input 0..1, step 0.1, initially 1) and the
// script line that applies its value to the variable layer; OpenLayers
// wants the value as a number.
std::string sliderElement();
std::string sliderScript(bool asNumber);

// The JavaScript function tileQuadKey(x, y, z).
std::string quadKeyFunction();

// The tile template for the address of a tile relative to the page:
// {z}/{x}/{y} (xyz and TMS) or {z}/{y}/{x} (zyx) followed by the extension.
std::string tileTemplate(const ViewerFacts& facts);

// The body of a JavaScript function that turns the zoom z and the grid's
// column x and row y (counted from the top left of the grid) into the
// tile's address, as the folder writer names the file: quadkeys, TMS rows
// flipped on 2^z rows, centred grids counted from their centre.
std::string tileAddressStatements(const ViewerFacts& facts);

// The tile address option of an OpenLayers source: the template (TMS rows
// through {-y}) when useTemplate is set, else a tileUrlFunction built from
// tileAddressStatements.
std::string openLayersAddress(const ViewerFacts& facts, bool useTemplate);

// An OpenLayers source of the basemap (basemapTemplate, basemapAttribution);
// extraOptions is put in after the other options, each line starting with
// ",\n".
std::string openLayersBasemapSource(const ViewerFacts& facts, const ViewerAddresses& addresses,
                                    const std::string& extraOptions);

// The street basemap's tile template with the hosting key as its query
// parameter key (the double-resolution tiles for scale 2), or the
// OpenStreetMap template without a hosting key. Not escaped.
std::string basemapTemplate(const ViewerFacts& facts, const ViewerAddresses& addresses);
// The HTML attribution of that basemap. Not escaped.
std::string basemapAttribution(const ViewerFacts& facts, const ViewerAddresses& addresses);

// A real number with the given decimals and "." as the decimal point.
std::string decimal(double value, int decimals);
// "#RRGGBB" of a colour.
std::string hexColor(const RgbColor& color);
