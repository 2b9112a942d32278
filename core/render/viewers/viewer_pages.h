#pragma once
// The HTML viewers of a folder tile set: pages that display the tiles from
// the folder itself, loading their map libraries at view time from the
// addresses of ViewerAddresses. Every text from the job or its inputs is
// escaped for the place it is written to; the user's attribution is reduced
// to a harmless HTML subset first.

#include <string>

#include "job/schemes/bounds.h"
#include "render/describe/side_files.h"
#include "render/viewers/viewer_addresses.h"
#include "render/viewers/viewer_facts.h"

class TilingJob;
struct TilesetFacts;

// Writers of the pages from the prepared job; each replaces the buffer's
// text by the page.
void writeGoogleMapsViewer(const TilingJob& job, const Bounds& bounds, int minZoom, int maxZoom, bool isBaselayer,
                           const std::string& extension, std::string& buffer,
                           const ViewerAddresses& addresses = defaultViewerAddresses());
void writeTileViewerIndex(const TilingJob& job, const Bounds& bounds, int minZoom, int maxZoom, bool isBaselayer,
                          const std::string& extension, std::string& buffer,
                          const ViewerAddresses& addresses = defaultViewerAddresses());
void writeLeafletViewer(const TilingJob& job, const Bounds& bounds, bool isBaselayer, const std::string& extension,
                        std::string& buffer, const ViewerAddresses& addresses = defaultViewerAddresses());
void writeLeafletGridViewer(const TilingJob& job, const std::string& extension, std::string& buffer,
                            const ViewerAddresses& addresses = defaultViewerAddresses());
void writeOpenLayersViewer(const TilingJob& job, const Bounds& bounds, bool isBaselayer, const std::string& extension,
                           std::string& buffer, const ViewerAddresses& addresses = defaultViewerAddresses());
void writeOpenLayersGridViewer(const TilingJob& job, const std::string& extension, std::string& buffer,
                               const ViewerAddresses& addresses = defaultViewerAddresses());
// vectorLayers is the "vector_layers" JSON array of the tile set.
void writeVectorViewer(const TilingJob& job, const Bounds& bounds, const std::string& extension,
                       const std::string& vectorLayers, std::string& buffer,
                       const ViewerAddresses& addresses = defaultViewerAddresses());

// The page of a viewer side file of the prepared job's tile set; empty for
// a kind that is not a viewer.
std::string viewerPageText(const TilingJob& job, const TilesetFacts& facts, SideFileKind kind,
                           const ViewerAddresses& addresses);

// The pages from gathered viewer facts.
std::string googleMapsPage(const ViewerFacts& facts, const ViewerAddresses& addresses);
std::string tileViewerIndexPage(const ViewerFacts& facts, const ViewerAddresses& addresses);
std::string leafletPage(const ViewerFacts& facts, const ViewerAddresses& addresses);
std::string openLayersPage(const ViewerFacts& facts, const ViewerAddresses& addresses);
std::string leafletGridPage(const ViewerFacts& facts, const ViewerAddresses& addresses);
std::string openLayersGridPage(const ViewerFacts& facts, const ViewerAddresses& addresses);
std::string vectorPage(const ViewerFacts& facts, const ViewerAddresses& addresses);
