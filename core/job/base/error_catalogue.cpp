// The message catalogue: one printf-style format per (domain, code).
// The texts are shown to users and tested verbatim; keep them exactly as they
// stand, spelling included.

#include <algorithm>
#include <array>
#include <string>

#include "job/base/error_info.h"
#include "velmora_config.h"

namespace {

// One message, found by the pair (domain, code). The format is looked up at run time, so the
// compiler cannot match its placeholders against the arguments of a setError call; whoever changes
// one must check the other. For example, judgeBoundedFile passes a path and an int of megabytes
// for a file that is too large, which fits the "%s" and "%d" of (1, 14), (1, 15) and (1, 16).
struct CatalogueEntry {
    // The group a code belongs to. The numbers need not be contiguous: 14 has no entries here and
    // no row in kDefaults, so its codes get the general text at the end of errorFormat.
    int domain;
    // Unique only within its domain: (2, 3) and (3, 3) are unrelated messages. The numbers have
    // gaps, such as (2, 21), (7, 17) and the jump from (10, 8) to (10, 20), so a code must never
    // be used as an array index.
    int code;
    // Points to a string literal, which lives as long as the program, so the table owns nothing. A
    // percent sign meant to be shown must be written twice, as the text is used as a format.
    const char* format;
};

// Callers depend on the number, order and type of the placeholders, not only on the wording. (12,
// 22) takes a long long and then a string, whereas (12, 28) takes a string and then three ints;
// (4, 19) takes a string, an int, a double and a string again. Changing "%lld" to "%d", or
// swapping two placeholders, needs the same change in the calls. The order of the rows has no
// effect on the lookup, but with two rows for one pair the first would win and the second would
// never be shown. A new row takes precedence over the default of its domain.
constexpr CatalogueEntry kCatalogue[] = {
    {1, 0, "%s"},
    {1, 1, "%s: %s"},
    {1, 6, "%s: Error accessing file."},
    {1, 7, "%s: Error reading file."},
    {1, 8, "%s: Error writing to file."},
    {1, 9, "%s: Error closing file."},
    {1, 10, "%s: Error creating directory."},
    {1, 11, "%s: Error handling file."},
    {1, 12, "%s: Error creating temporary directory."},
    {1, 13, "%s: Not a regular file."},
    {1, 14, "%s: The file is larger than %d MB, the most a task file may hold."},
    {1, 15, "%s: The file is larger than %d MB, the most a tile-set description may hold."},
    {1, 16, "%s: The file is larger than %d MB, the most a VRT may hold."},
    {1, 17, "%s: A VRT nested more than %d levels deep is not read."},
    {1, 18, "%s: A raster named by its address in memory is not read."},

    {2, 0, "Invalid %s."},
    {2, 1, "%s: Invalid %s."},
    {2, 2, "Missing %s."},
    {2, 3, "Output not specified. Use -o output."},
    {2, 4, "%s: Missing %s."},
    {2, 5, "Invalid parameter '%s'\nExpected input file or option"},
    {2, 6, "%s: Can't load %s."},
    {2, 7, "%s: Can't load %s [%s]"},
    {2, 8, "Cannot use both -tps and -order n"},
    {2, 9, "%s: Cannot use both -tps and -order n"},
    {2, 10, "Global cutline has to be projected, use -cutline_proj instead."},
    {2, 11, "Specify an input file first and then it's -bbox"},
    {2, 12, "%s: Cannot use both -georeference and -gcp"},
    {2, 13, "%s: Cannot use both -geotransform and -gcp"},
    {2, 14, "%s: Cannot use -gcp with -geotransform or -georeference"},
    {2, 15, "%s: Cannot use -corners with -georeference, -geotransform, or -gcp"},
    {2, 16, "%s: Cannot mix -b and -band_desc"},
    {2, 17, "%s: At least 3 GCP points have to be defined"},
    {2, 18, "%s: Warning: Data scales are not used for not scaled data type (Byte)."},
    {2, 19, "%s: At least 3 bands have to be defined!"},
    {2, 20, "%s: At least 3 bands desc have to be defined!"},
    {2, 22, "Invalid -preset, missing name or code"},
    {2, 23, "Invalid -preset %d, not defined code"},
    {2, 24, "Invalid -preset %s, not defined"},
    {2, 25, "Invalid -preset ID #%d"},
    {2, 26, "Invalid %s, missing zooms group for %s preset (%d-%d)"},
    {2, 27, "Invalid -preset %s, invalid zooms group (allowed %d-%d)"},
    {2, 28, "%s: -layer requires Vector file, not Raster."},
    {2, 29, "%s: Layer name %s does not exist."},
    {2, 30, "%s: missing target name for layer."},
    {2, 31, "%s: Missing -target <layer> for -field option."},
    {2, 32, "Invalid -field, missing values."},
    {2, 33, "%s: Invalid -field, missing source field for %s."},
    {2, 34, "%s: Invalid -field, source field %d/%s not exist."},
    {2, 35, "Invalid -group_base, the value has to be the power of 2 in range of 32 and 256."},
    {2, 36, "Invalid -group_increment, the value has to be the power of 2 in range of 4 and 128."},
    {2, 37, "Invalid -wmts <url>, missing url of the tiling service."},
    {2, 38, "Missing -zoom parameter, which is required for WMTS input."},
    {2, 39, "Missing -wmts_bbox parameter, invalid format or failed to reproject WGS84 bounds to Mercator."},
    {2, 40, "Invalid -tile_size, the width and height have to be even numbers in range of %d and %d."},
    {2, 41, "Invalid -tiling_resolution, expected a zoom in range of %d and %d and a resolution greater than 0, or from_input or from_output."},

    {3, 0, "'%s': the file does not exist"},
    {3, 1, "File can't be opened:\n%s\nPlease make sure you are trying to open a supported file format."},
    {3, 2, "Cannot open raster & vector files together"},
    {3, 3, "%s: Cannot import SRS as WKT: %d."},
    {3, 4, "%s,\n  %s"},
    {3, 5, "%s: Coordinates are completely out of bounds of the output coordinate system."},

    {4, 0, "Raster file can't be opened:\n%s\nPlease make sure you are trying to open a supported file format."},
    {4, 1, "Can't open %s for preview."},
    {4, 2, "Warning: Do not use VRT, supply the individual files directly to Velmora Engine, if possible.\n\nVRT usually degrades the performance of the tiling process."},
    {4, 3, "%s: Invalid number of bands - %d, expects number between 1 and 4."},
    {4, 4, "%s: The dataset contains mixed band types, this is not supported, please fix it"},
    {4, 5, "%s: Palleted alpha band"},
    {4, 6, "%s: Paletted band except the first one is not supported."},
    {4, 7, "%s: Palleted band"},
    {4, 8, "%s: The dataset is not in supported type (8bit, 16bit, or 32bit integer or float), please convert it first"},
    {4, 9, "Can't create pixel cutline transformation for %s"},
    {4, 10, "Cutline transformation for %s failed"},
    {4, 11, "There is no overlap between cutline and raster file %s."},
    {4, 12, "Reading of raster failed: %s"},
    {4, 13, "%s: No projection"},
    {4, 14, "%s: No coordinate transformation"},
    {4, 15, "%s: This file requires -data_scale min max for all %d bands"},
    {4, 16, "%s: Can't create projection transformation"},
    {4, 17, "%s: Can't warp"},
    {4, 18, "Warning: Color to Alpha (nodata) transparency cannot be set on files, which has already Alpha channel.\nYou can use option -ignore_alpha for these files.\n\nList of affected files:\n  %s"},
    {4, 19, "Warning: %s has no overviews: at zoom %d it is read at 1/%.0f of its resolution, which is slow for a large file.\nAdd overviews (gdaladdo %s) or render it to a deeper zoom."},

    {5, 0, "Velmora Engine support vector rendering only with GDAL 2.3+"},
    {5, 1, "Vector file can't be opened:\n%s\nPlease make sure you are trying to open a supported file format."},
    {5, 2, "Velmora Engine does not support vector rendering in custom coordinate system, only in Global Mercator (-mercator)"},
    {5, 3, "%s: Invalid layer %d"},
    {5, 4, "Cannot add field %s into layer %s"},
    {5, 5, "Requested field index out of range!"},

    {6, 0, "Error processing WMTS input! %s"},
    {6, 1, "Error opening WMTS input!"},
    {6, 2, "Error fetching WMTS XML: curl initialization failed."},
    {6, 3, "Error while loading WMTS: could not allocate the response buffer."},
    {6, 4, "Error downloading XML content for WMTS configuration: %s"},
    {6, 5, "Error parsing the WMTS XML configuration file."},
    {6, 6, "WMTS processing error: could not parse the WMTS resource url."},
    {6, 7, "Error extracting WMTS configuration data: %s"},
    {6, 8, "The WMTS service has no tiles for zoom %s; it offers zoom %s."},
    {6, 9, "Warning: The WMTS service has no tiles for zoom %s; copying zoom %s only."},

    {7, 0, "Cannot download tile %s/%s: %s!"},
    {7, 1, "Cannot upload tile %s/%s: %s!"},
    {7, 2, "Can't upload tile, response %d"},
    {7, 3, "Can't select next tile %s"},
    {7, 4, "Can't get next tile from MBTiles."},
    {7, 5, "Can't prepare SQL for detail %s"},
    {7, 6, "Fast upload available only for Google Cloud Storage now!"},
    {7, 7, "Fast delete available only for Google Cloud Storage now!"},
    {7, 8, "Can't get response code from handle."},
    {7, 9, "Can't get response code from handle URL %s."},
    {7, 10, "could not build URL\n"},
    {7, 11, "could not build URL with token\n"},
    {7, 12, "curl_easy_init() failed\n"},
    {7, 13, "Can't init CURL multi."},
    {7, 14, "Can't init CURL easy."},
    {7, 15, "Curl easy perform failed: %s\n"},
    {7, 16, "Curl getinfo failed: %s.\n"},
    {7, 18, "Can't delete URL %s, response %ld - %u\n"},
    {7, 19, "Can't list objects from the bucket %s."},
    {7, 20, "Can't alloc memory for task:"},
    {7, 21, "Can't alloc memory for response buffer:"},
    {7, 22, "Can't create tasks:"},
    {7, 23, "Can't create available:"},
    {7, 24, "Can't create retry_tasks:"},

    {8, 0, "Cutline %s doesn't have any layers"},
    {8, 1, "Cutline '%s' has a feature without any geometries"},
    {8, 2, "%s: Projected cutline has different coordinate system than input file. Automatic transform was performed."},
    {8, 3, "%s: cannot transform coordinate system for the cutline file"},
    {8, 4, "Cutline %s contains non-polygon geometries"},
    {8, 5, "Cutline %s is empty"},
    {8, 6, "Cannot process input file coordinate system"},
    {8, 7, "Input file '%s' does not have coordinate system"},
    {8, 8, "Cutline %s cannot be read whole: %s"},
    {8, 9, "Cutline %s is not a valid polygon in the pixels of %s: %s"},

    {9, 0, "No inputs"},
    {9, 1, "Cannot import tiling SRS as WKT."},
    {9, 2, "All maps have zoom outside of the selected group of this preset!"},
    {9, 3, "These maps have zoom outside of the selected group of this preset!\n\n%s"},
    {9, 4, "Cannot print projected cutline from input %d."},
    {9, 5, "Cannot save global unprojected cutline."},
    {9, 6, "Cannot save global cutline."},
    {9, 7, "%s: Error creating output directory."},
    {9, 8, "%s: Error reading image."},
    {9, 9, "%s: Error unlinking file."},

    {10, 0, "Only one source file is permitted for Pixels (raster without geolocation) profile."},
    {10, 1, "Invalid directory to resume rendering - missing metadata.json file.\n\nPlease choose an empty directory for the map tiles."},
    {10, 2, "Please choose an empty directory for the map tiles."},
    {10, 3, "Please choose an empty GeoPackage file for the map tiles."},
    {10, 4, "Please choose an empty MBTiles file for the map tiles."},
    {10, 5, "%s: Can't open"},
    {10, 6, "%s: Can't create warped VRT"},
    {10, 7, "%s: Can't initialize warped VRT"},
    {10, 8, "Can't compute KML vantage point"},
    {10, 20, "%s: This output holds the tile set of another job and cannot be resumed: %s."},
    {10, 21, "The inputs cover no tile of the planned zoom levels: nothing to render."},

    {11, 0, "Cannot create MVT layers for this layer %d - %s"},
    {11, 1, "MVT driver not available"},
    {11, 2, "Cannot create a new input vector layer %s"},
    {11, 3, "Cannot create new input layer in memory %s."},
    {11, 4, "Cannot create new output layer %s"},
    {11, 5, "Cannot create new output layer in memory %s."},
    {11, 6, "%s{%s}: cannot find input layer %s."},
    {11, 7, "Cannot create a new field %s for vector layer %s"},
    {11, 8, "Vector rendering only to Global Mercator is supported now!"},
    {11, 9, "Cannot create vector temporary dataset."},
    {11, 10, "Can't open temp vector db [#%d: %s]."},
    {11, 11, "Can't prepare SQL for tile %s [#%d: %s]"},
    {11, 12, "Can't select tile %s"},
    {11, 13, "Can't close tmp file '%s', #%d: %s"},
    {11, 14, "Index out of range."},
    {11, 15, "Cannot create transformation for SRS."},
    {11, 16, "%s: missing spatial reference system"},

    {12, 0, "Can't open detail tile in memory: %s"},
    {12, 1, "Can't read detail tile: %s"},
    {12, 2, "Can't encode detail tile: %s"},
    {12, 3, "Can't open MBTiles as shared %s."},
    {12, 4, "Can't prepare SQL for detail %s"},
    {12, 5, "Can't prepare SQL for MBTiles %s."},
    {12, 6, "Can't select columns from MBTiles %s."},
    {12, 7, "Can't select rows from MBTiles %s."},
    {12, 8, "Can't select detail tile %s"},
    {12, 9, "Can't select tile in master %s"},
    {12, 10, "Can't get transparency for detail %s"},
    {12, 11, "Can't open master tile in memory: %s"},
    {12, 12, "Can't read master detail tile: %s"},
    {12, 13, "Can't encode merged tile"},
    {12, 14, "Can't merge MBTiles with baselayer type."},
    {12, 15, "Can't merge MBTiles with different profiles: master %s != detail %s."},
    {12, 16, "Warning, merging MBTiles with different zoom levels!"},
    {12, 17, "Cannot merge GeoPackage into MBTiles!"},
    {12, 18, "Cannot merge MBTiles into GeoPackage!"},
    {12, 19, "Cannot use scale %1.4f from Master MBTiles!"},
    {12, 20, "Cannot merge MBTiles with different %s!"},
    {12, 21, "Can't get number of tiles in detail: %s"},
    {12, 22, "Warning: %lld tiles outside the tile grid were skipped: %s"},
    {12, 23, "%s: A tile set cannot be merged into itself."},
    {12, 24, "%s: The base tile set is damaged and was left as it was: %s"},
    {12, 25, "%s: Its tiles claim to be %dx%d pixels; tile sets with even tile sizes from %d to %d pixels can be merged."},
    {12, 26, "%s: Its first tile is not a readable image: %s"},
    {12, 27, "Not enough memory to merge %s."},
    {12, 28, "%s: Its zoom levels run from %d to %d; tile sets with zoom levels from 0 to %d can be merged."},

    {13, 0, "%s: Cannot set this file for watermark."},
    {13, 1, "Watermark image needs to have 3 or 4 bands."},
    {13, 2, "Watermark image height is %d px. Use height between %d and %d px."},
    {13, 3, "Watermark image width is %d px. Use width between %d and %d px."},
    {13, 4, "Failed to create a watermark from the input file."},

    {15, 0, "Can't open %s"},
    {15, 1, "Can't close Package file '%s', #%d: %s"},
    {15, 2, "Can't execute speed improvement commands."},
    {15, 3, "Can't create MBTiles package tables: Selected file is not empty! %s"},
    {15, 4, "Could not create table gpkg_extensions."},
    {15, 5, "Failed to create table gpkgext_vt_layers."},
    {15, 6, "Failed to create table gpkgext_vt_fields."},
    {15, 7, "Can't create package tables!"},
    {15, 8, "Can't create package tables #%d: %s."},
    {15, 9, "Can't create tiles view for GeoPackage file."},
    {15, 10, "Can't create %s view for GeoPackage file."},
    {15, 11, "Can't create tiles view for MBTiles file."},
    {15, 12, "Can't create unique index on mbmap table in the GeoPackage file."},
    {15, 13, "Can't create basic indices in the Package file: '%s'"},
    {15, 14, "Failed to insert values into gpkg_extensions table."},
    {15, 15, "Can't insert data into gpkg_contents for GeoPackage file: %s."},
    {15, 16, "Can't insert vector layers into GeoPackage #%d: %s."},
    {15, 17, "Can't insert vector fields into GeoPackage #%d: %s."},
    {15, 18, "Can't insert output spatial reference systems into GeoPackage file: '%s'"},
    {15, 19, "Can't insert tile matrix data into GeoPackage #%d: %s."},
    {15, 20, "Can't insert image."},
    {15, 21, "Can't insert map."},
    {15, 22, "Can't insert image transparency."},
    {15, 23, "Can't delete metadata: '%s'"},
    {15, 24, "Can't write metadata: '%s'"},
    {15, 25, "Can't execute command for GeoPackage: %s."},
    {15, 26, "%s: Selected package file was not generated by Velmora Engine, cannot be used for resume mode."},
    {15, 27, "Can't open this Package file. Merge operation requires the Package generated by Velmora Engine application."},
    {15, 28, "Can't open this Package file. Write operation requires the Package generated by Velmora Engine application."},
    {15, 29, "Can't open selected file as GeoPackage - missing gpkg_contents table;"},
    {15, 30, "Can't prepare SQL for MBTiles file #%d: %s."},
    {15, 31, "Can't prepare SQL for GeoPackage #%d: %s."},
    {15, 32, "Can't prepare SQL for Package file #%d: %s."},
    {15, 33, "Can't prepare SQL for tile_id duplicate check in images_transparency: %s."},
    {15, 34, "Can't prepare SQL for metadata table in the source package file."},
    {15, 35, "Can't prepare SQL for metadata table in the target package file."},
    {15, 36, "Can't prepare SQL for MBTiles metadata."},
    {15, 37, "Can't prepare SQL for minzoom/maxzoom calculation."},
    {15, 38, "Can't prepare SQL statement for vector layers insertion: '%s'"},
    {15, 39, "Can't prepare SQL statement for fields insertion: '%s'"},
    {15, 40, "Can't prepare SQL for tiles count."},
    {15, 41, "Can't copy Package metadata."},
    {15, 42, "Can't find tiles table in this GeoPackage file."},
    {15, 43, "Can't replace default spatial reference systems in GeoPackage file: '%s'"},
    {15, 44, "MBTiles file '%s' is malformed. Could not get minzoom/maxzoom!"},
    {15, 45, "MBTiles file '%s' is malformed. Missing bounds property in metadata!"},
    {15, 46, "%s: Its description holds more than %d MB, the most a tile-set description may hold."},
    {15, 47, "%s: Its %s \"%s\" lies beyond any zoom level a tile set can have."},

    {16, 0, "Can't write GeoTiff for TopTile %d/%d/%d in specified location: '%s'"},
    {16, 1, "%s: Error creating directory for TopTile."},
};

// Domain defaults for codes without a text of their own. "%d %d" receive the
// domain and the code, "%s" the help sentence.
struct DomainDefault {
    // Compared with the domain asked for. Each domain has at most one row, so the order of the
    // rows does not matter.
    int domain;
    // Domain 5 has texts for codes 0 to 5, so its default begins at 6. The other rows begin at 0,
    // which leaves out only negative codes.
    int firstCode;  // codes below this one have no default (domain 5)
    // Filled within errorFormat, not by the caller, and always with an int, an int and a string. A
    // new row must take these three in this order.
    const char* format;
};

// Domains without a row here, such as 1, 9 and 12, go on to the general text when a code is not in
// the catalogue. The row of domain 6 differs from the rest: its sentence already says whom to
// contact, so its "%s" stands for the bare support address, and errorFormat chooses the argument
// accordingly. A further row written in that style would need the same special case there.
constexpr DomainDefault kDefaults[] = {
    {2, 0, "Error parsing options [%d %d]. %s"},
    {3, 0, "Error handling the input file [%d %d]. %s"},
    {4, 0, "Error handling the input file [%d %d]. %s"},
    {5, 6, "Error handling the vector input file [%d %d]. %s"},
    {6, 0, "WMTS processing unknown error [%d %d].Please contact support at %s for more info."},
    {7, 0, "Unspecified error while communicating with the cloud service [%d %d]. %s"},
    {8, 0, "Unspecified georeference error [%d %d]. %s"},
    {10, 0, "An internal error has occured [%d %d]. %s"},
};

// An already formatted text is used as a format once more by setError, so a
// '%' that came from the configured addresses must be doubled.
std::string escapePercent(const std::string& text)
{
    std::string escaped;
    // Room for the text without any percent signs; each one found adds a character, and the string
    // grows by itself if needed.
    escaped.reserve(text.size());
    for (char c : text) {
        escaped += c;
        // A text "a%20b" becomes "a%%20b", six characters instead of five, and formatting it once
        // more gives "a%20b" back. Without the second sign, "%20b" would be read as a conversion
        // that has no argument.
        if (c == '%') escaped += '%';
    }
    return escaped;
}

}  // namespace

// The sentence is returned with its percent signs as they are, which suits its use as the argument
// of a "%s". It must go through escapePercent before it, or a text that contains it, serves as a
// format.
std::string helpSentence()
{
    // Starting from a std::string makes each + join strings; two bare literals cannot be added to
    // each other.
    return std::string("Check the manual at ") + VELMORA_DOC_URL + " or contact support at " +
           VELMORA_SUPPORT_EMAIL + " for more info.";
}

// Returns a format for any pair, known or not, by trying three sources in turn: the catalogue, the
// default of the domain, the general text. What comes back is of two kinds. A catalogue text still
// has its placeholders for the caller's arguments; a fallback is already filled in and has none
// left, so the arguments given to setError do not appear in it. Hence (1, 6) gives "%s: Error
// accessing file.", whereas (14, 3) gives a finished sentence with "[14 3]" in it. The result is a
// string of its own because the fallbacks are put together on the spot.
std::string errorFormat(int domain, int code)
{
    // A plain search from the front, which is why the rows need no sorting and why the first of
    // two equal pairs would be the one found.
    const auto* entry = std::find_if(std::begin(kCatalogue), std::end(kCatalogue),
                                     [&](const CatalogueEntry& e) {
                                         // Both numbers have to agree, since small codes such as 0
                                         // and 1 occur in nearly every domain.
                                         return e.domain == domain && e.code == code;
                                     });
    // Not escaped, unlike the fallbacks: the percent signs here are the placeholders setError has
    // still to fill. Doubling them would turn "%s" into "%%s" and show the user a literal "%s" in
    // place of the file name.
    if (entry != std::end(kCatalogue)) return entry->format;

    // Reached only for a pair without a catalogue row, so a default can never hide a specific
    // text.
    for (const DomainDefault& fallback : kDefaults) {
        // With domain 5, code 9 passes because 9 is not below 6, and the default is used. Code -1
        // is skipped, no other row has that domain, and the loop runs out into the general text.
        if (fallback.domain != domain || code < fallback.firstCode) continue;
        // The whole help sentence would land in the middle of the domain 6 text, after "contact
        // support at", so that domain gets the address alone. The named string also keeps the
        // characters alive while c_str() is in use below.
        const std::string tail = domain == 6 ? VELMORA_SUPPORT_EMAIL : helpSentence();
        // The numbers and the tail are filled in first and the result is escaped afterwards. The
        // other way round, the placeholders of the default would be doubled too and never filled.
        // For (2, 21) the text begins "Error parsing options [2 21]. Check the manual at", and for
        // (7, 17) the brackets hold "[7 17]".
        return escapePercent(formatText(fallback.format, domain, code, tail.c_str()));
    }
    // The last resort, for domains without a default and for codes below firstCode: (1, 2) gives
    // "Unknown error occured [1 2]." and the support address. The pair in brackets is the only
    // clue to the cause, as the caller's arguments are not shown. The address comes from the
    // configuration, so this text is escaped like the defaults.
    return escapePercent(formatText("Unknown error occured [%d %d]. Contact support at %s for more info.",
                                    domain, code, VELMORA_SUPPORT_EMAIL));
}
