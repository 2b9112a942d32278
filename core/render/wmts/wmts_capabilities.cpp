/*
 * Reads a WMTS capabilities document into the few values a tile copy needs. readWmtsCapabilities
 * parses the text with GDAL's XML parser, strips the namespace prefixes and then searches the tree
 * with findFirst, handing it a different test for each element wanted. The prefixes must go before
 * any search, because isElement compares plain names. The nodes and strings found belong to the
 * tree, so results are copied out while it is alive. The other public functions turn formats into
 * file extensions and zoom lists into text.
 */
#include "render/wmts/wmts_capabilities.h"

#include <cpl_error.h>
#include <cpl_minixml.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <charconv>
#include <functional>
#include <memory>
#include <string_view>
#include <strings.h>
#include <vector>

#include "render/wmts/wmts_tile_address.h"

namespace {

// Destroying the root frees the whole tree, so node pointers and CPLGetXMLValue strings taken from
// it must not outlive the XmlTree.
struct XmlTreeDeleter {
    void operator()(CPLXMLNode* node) const { CPLDestroyXMLNode(node); }
};
using XmlTree = std::unique_ptr<CPLXMLNode, XmlTreeDeleter>;

// GDAL's XML parser reports failures through its error handler; the caller
// reports them in its own words.
class QuietGdalErrors {
public:
    // GDAL keeps its error handlers on a stack for each thread, so every push needs its pop on the
    // same thread; the scope of the object ensures the pair.
    QuietGdalErrors() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~QuietGdalErrors() { CPLPopErrorHandler(); }
    // A copy would pop a handler it never pushed.
    QuietGdalErrors(const QuietGdalErrors&) = delete;
    QuietGdalErrors& operator=(const QuietGdalErrors&) = delete;
};

// Names are compared exactly, case included, and a name with a prefix does not match.
bool isElement(const CPLXMLNode* node, const char* name)
{
    return node->eType == CXT_Element && std::strcmp(node->pszValue, name) == 0;
}

using NodeTest = std::function<bool(const CPLXMLNode& node, const CPLXMLNode* parent)>;

// The first element in document order that passes the test (walked without
// recursion: documents come from the network).
const CPLXMLNode* findFirst(const CPLXMLNode* root, const NodeTest& test)
{
    // One entry for each open depth takes the place of a call frame, so deep nesting uses heap
    // memory and not the thread's stack.
    struct Level {
        const CPLXMLNode* next;    // the next sibling to visit at this depth
        const CPLXMLNode* parent;
    };
    // The root's siblings are visited too, because GDAL puts an XML declaration beside the
    // document element. Nodes at this level have a null parent, which the tests must allow for.
    std::vector<Level> levels{{root, nullptr}};
    while (!levels.empty()) {
        const CPLXMLNode* node = levels.back().next;
        const CPLXMLNode* parent = levels.back().parent;
        if (!node) {
            levels.pop_back();
            continue;
        }
        // Advance before going down: the push below may move the vector's entries, and when the
        // children are done this level must go on with the next sibling.
        levels.back().next = node->psNext;
        // Attributes and text are child nodes as well in GDAL's tree; only elements are tested and
        // entered.
        if (node->eType != CXT_Element) continue;
        if (test(*node, parent)) return node;
        levels.push_back({node->psChild, node});
    }
    return nullptr;
}

// A ResourceURL of the tiles; services also list ones of feature information.
bool isTileResource(const CPLXMLNode& node, const CPLXMLNode*)
{
    if (!isElement(&node, "ResourceURL")) return false;
    const char* type = CPLGetXMLValue(&node, "resourceType", nullptr);
    return !type || strcasecmp(type, "tile") == 0;
}

// A TileMatrix of a TileMatrixSet, not the reference to one inside the
// TileMatrixSetLimits of a layer.
bool isMatrixDefinition(const CPLXMLNode& node, const CPLXMLNode* parent)
{
    return isElement(&node, "TileMatrix") && parent && isElement(parent, "TileMatrixSet");
}

// Accepts a whole int with optional white space around it: " 12 " gives 12 and "07" gives 7, while
// "5a", "+5", an empty text and a number too large for int give none. A minus sign is accepted, so
// a caller that needs a range checks it itself.
std::optional<int> wholeNumber(const char* text)
{
    if (!text) return std::nullopt;
    std::string_view digits(text);
    while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.front()))) digits.remove_prefix(1);
    while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.back()))) digits.remove_suffix(1);
    int value = 0;
    const auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || problem != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

bool isExtensionCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == '_';
}

// The matrix set the first layer links to; the first matrix set when the
// link names none that the document defines.
const CPLXMLNode* layerMatrixSet(const CPLXMLNode* root)
{
    const CPLXMLNode* link = findFirst(root, [](const CPLXMLNode& node, const CPLXMLNode* parent) {
        return isElement(&node, "TileMatrixSet") && parent && isElement(parent, "TileMatrixSetLink");
    });
    // With a null path CPLGetXMLValue returns the text of the node itself, here the name of the
    // linked set.
    const char* linked = link ? CPLGetXMLValue(link, nullptr, nullptr) : nullptr;
    const CPLXMLNode* first = nullptr;
    const CPLXMLNode* named = findFirst(root, [&](const CPLXMLNode& node, const CPLXMLNode* parent) {
        if (!isElement(&node, "TileMatrixSet") || (parent && isElement(parent, "TileMatrixSetLink"))) return false;
        // The test also notes the first definition it meets, so one walk yields both the named set
        // and the fallback.
        if (!first) first = &node;
        return linked && std::strcmp(CPLGetXMLValue(&node, "Identifier", ""), linked) == 0;
    });
    return named ? named : first;
}

// Identifiers that are no whole number, or are negative, are skipped: "2", "0", "x", "2" give 0
// and 2. A null set gives no zooms.
std::vector<int> matrixZooms(const CPLXMLNode* matrixSet)
{
    std::vector<int> zooms;
    if (!matrixSet) return zooms;
    for (const CPLXMLNode* node = matrixSet->psChild; node; node = node->psNext) {
        if (!isElement(node, "TileMatrix")) continue;
        const std::optional<int> zoom = wholeNumber(CPLGetXMLValue(node, "Identifier", nullptr));
        if (zoom && *zoom >= 0) zooms.push_back(*zoom);
    }
    // Sorting comes first because std::unique drops only neighbouring duplicates; zoomListText
    // needs the ascending order too.
    std::sort(zooms.begin(), zooms.end());
    zooms.erase(std::unique(zooms.begin(), zooms.end()), zooms.end());
    return zooms;
}

// Returns the failure code itself, so a caller can report and leave in one statement.
int missingElement(ErrorInfo* error, const char* what)
{
    setError(error, 6, 7, what);
    return -1;
}

}  // namespace

std::optional<std::string> tileExtensionOfFormat(const std::string& format)
{
    const size_t slash = format.find('/');
    if (slash == std::string::npos) return std::nullopt;
    // For "image/jpeg; quality=80" the slash is at 5 and the semicolon at 10, so 10 - 5 - 1 = 4
    // characters are taken: "jpeg". Without a semicolon the count becomes huge and substr stops at
    // the end of the text.
    std::string subtype = format.substr(slash + 1, format.find(';', slash) - slash - 1);
    while (!subtype.empty() && std::isspace(static_cast<unsigned char>(subtype.back()))) subtype.pop_back();
    if (subtype.empty()) return std::nullopt;
    std::string extension = ".";
    for (const char c : subtype) {
        if (!isExtensionCharacter(c)) return std::nullopt;
        extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

bool isOpaqueTileExtension(const std::string& extension)
{
    return strcasecmp(extension.c_str(), ".jpeg") == 0 || strcasecmp(extension.c_str(), ".jpg") == 0;
}

int readWmtsCapabilities(const std::string& document, WmtsCapabilities* out, ErrorInfo* error)
{
    XmlTree tree;
    {
        // The handler is silenced for the parse only; later GDAL messages reach the usual handler
        // again.
        const QuietGdalErrors quiet;
        tree.reset(CPLParseXMLString(document.c_str()));
    }
    if (!tree) {
        setError(error, 6, 5);
        return -1;
    }
    // Services write the elements with and without namespace prefixes.
    CPLStripXMLNamespace(tree.get(), nullptr, TRUE);

    const CPLXMLNode* resource = findFirst(tree.get(), isTileResource);
    if (!resource) return missingElement(error, "ResourceURL");
    const char* tileTemplate = CPLGetXMLValue(resource, "template", nullptr);
    if (!tileTemplate) return missingElement(error, "resource url");
    // The parsed address is dropped here: this only checks that the template can be used, and the
    // copy parses it again.
    if (!WmtsTileAddress::parse(tileTemplate)) {
        setError(error, 6, 6);
        return -1;
    }
    // A missing format attribute is read as a text without a slash, so it ends in the same error
    // as an unusable format.
    const std::optional<std::string> extension = tileExtensionOfFormat(CPLGetXMLValue(resource, "format", ""));
    if (!extension) return missingElement(error, "tile format extension");

    const CPLXMLNode* matrix = findFirst(tree.get(), isMatrixDefinition);
    const std::optional<int> width = matrix ? wholeNumber(CPLGetXMLValue(matrix, "TileWidth", nullptr)) : std::nullopt;
    const std::optional<int> height = matrix ? wholeNumber(CPLGetXMLValue(matrix, "TileHeight", nullptr)) : std::nullopt;
    if (!width || !height) return missingElement(error, "tile size");

    // The output is written only from here on, after every check, so a failed read leaves it as it
    // was. An empty zoom list is not an error.
    out->tileTemplate = tileTemplate;
    out->extension = *extension;
    out->tileWidth = *width;
    out->tileHeight = *height;
    out->zooms = matrixZooms(layerMatrixSet(tree.get()));
    return 0;
}

// Joins runs of consecutive zooms: for 0, 1, 2, 5 the first run ends at index 2 and gives "0-2",
// then 5 stands alone, which makes "0-2, 5". Duplicates would break a run, so the list must hold
// each zoom once.
std::string zoomListText(const std::vector<int>& zooms)
{
    std::string text;
    for (size_t i = 0; i < zooms.size();) {
        size_t last = i;
        while (last + 1 < zooms.size() && zooms[last + 1] == zooms[last] + 1) ++last;
        if (!text.empty()) text += ", ";
        text += std::to_string(zooms[i]);
        if (last > i) text += "-" + std::to_string(zooms[last]);
        i = last + 1;
    }
    return text.empty() ? "none" : text;
}
