/*
 * Fills the viewers' address record from the macros of the build configuration.
 * defaultViewerAddresses sends the library packages through setLibraryFolders, which joins each
 * folder with fixed paths inside it, so a caller that later moves the libraries gets the same
 * layout. It then adds the hashes and the addresses that do not depend on a package folder.
 */
#include "render/viewers/viewer_addresses.h"

#include "viewer_config.h"

void setLibraryFolders(ViewerAddresses& addresses, const std::string& leaflet, const std::string& mousePosition,
                       const std::string& openLayers)
{
    addresses.leafletScript.url = leaflet + "/dist/leaflet.js";
    addresses.leafletStyle.url = leaflet + "/dist/leaflet.css";
    addresses.mousePositionScript.url = mousePosition + "/src/L.Control.MousePosition.js";
    addresses.mousePositionStyle.url = mousePosition + "/src/L.Control.MousePosition.css";
    addresses.openLayersScript.url = openLayers + "/dist/ol.js";
    addresses.openLayersStyle.url = openLayers + "/ol.css";
}

ViewerAddresses defaultViewerAddresses()
{
    ViewerAddresses addresses;
    setLibraryFolders(addresses, VELMORA_LEAFLET_URL, VELMORA_MOUSE_POSITION_URL, VELMORA_OPENLAYERS_URL);
    // A hash fits one exact file content. Since setLibraryFolders leaves the hashes alone, a
    // folder with other contents also needs new or empty hashes, or the browser refuses the files.
    addresses.leafletScript.integrity = VELMORA_LEAFLET_JS_SRI;
    addresses.leafletStyle.integrity = VELMORA_LEAFLET_CSS_SRI;
    addresses.mousePositionScript.integrity = VELMORA_MOUSE_POSITION_JS_SRI;
    addresses.mousePositionStyle.integrity = VELMORA_MOUSE_POSITION_CSS_SRI;
    addresses.openLayersScript.integrity = VELMORA_OPENLAYERS_JS_SRI;
    addresses.openLayersStyle.integrity = VELMORA_OPENLAYERS_CSS_SRI;
    // The std::string makes + a concatenation even where the macro is a plain literal.
    addresses.tileViewerScript = std::string(VELMORA_CONTENT_URL) + "/tileviewer/v1/index.js";
    addresses.tileViewerStyle = std::string(VELMORA_CONTENT_URL) + "/tileviewer/v1/index.css";
    addresses.googleMapsApi = VELMORA_GOOGLE_MAPS_API_URL;
    addresses.googleMapsKeyHelp = VELMORA_GOOGLE_MAPS_KEY_HELP_URL;
    addresses.emptyTile = VELMORA_EMPTY_TILE_URL;
    addresses.srsReference = VELMORA_SRS_REFERENCE_URL;
    addresses.streetMapTiles = VELMORA_STREET_MAP_URL;
    addresses.streetMapTiles2x = VELMORA_STREET_MAP_URL_2X;
    addresses.streetMapCopyright = VELMORA_STREET_MAP_COPYRIGHT_URL;
    addresses.openStreetMapTiles = VELMORA_OSM_TILE_URL;
    addresses.openStreetMapCopyright = VELMORA_OSM_COPYRIGHT_URL;
    return addresses;
}
