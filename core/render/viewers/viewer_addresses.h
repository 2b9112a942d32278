#pragma once
// Where the HTML viewers load their map libraries and basemaps from. The
// defaults come from the build configuration; a caller may point the pages
// elsewhere (a mirror, or a local server in the tests).

#include <string>

// One file a page loads: its address and, when known, its Subresource
// Integrity hash ("sha384-..."); an empty hash writes no integrity check.
struct LibraryFile {
    std::string url;
    std::string integrity;
};

struct ViewerAddresses {
    LibraryFile leafletScript;
    LibraryFile leafletStyle;
    LibraryFile mousePositionScript;  // the Leaflet mouse-position control
    LibraryFile mousePositionStyle;
    LibraryFile openLayersScript;     // a full build that defines the global ol
    LibraryFile openLayersStyle;
    std::string tileViewerScript;     // the product's tile viewer (function tileserver)
    std::string tileViewerStyle;
    std::string googleMapsApi;        // the Google Maps script, without query
    std::string googleMapsKeyHelp;    // where a Google Maps API key is obtained
    std::string emptyTile;            // transparent placeholder image
    std::string srsReference;         // coordinate-system reference site; the code's number follows
    std::string streetMapTiles;       // tile template ({z}, {x}, {y}); the hosting key is added as key
    std::string streetMapTiles2x;     // the same in double resolution
    std::string streetMapCopyright;
    std::string openStreetMapTiles;   // tile template, used without a hosting key
    std::string openStreetMapCopyright;
};

// The addresses of the build configuration.
ViewerAddresses defaultViewerAddresses();

// Points the library files at package folders laid out as the npm packages
// leaflet, leaflet-mouse-position and ol (a folder address without its
// trailing slash). The integrity hashes stay as they are.
void setLibraryFolders(ViewerAddresses& addresses, const std::string& leaflet, const std::string& mousePosition,
                       const std::string& openLayers);
