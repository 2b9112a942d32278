/*
 * Builds the link tables of four site families from their origins and resolves a link text against
 * one of them. makeLinkFamilies turns the origins into roots through rootOf and hands them to the
 * family builders, which add fixed paths; targetOf then looks a name up in the finished table and
 * falls back to root plus text. Addresses are joined as plain strings, so a path must fit its
 * root: the docs root has no closing "/", while the cloud, web and data roots end with one.
 */
#include "support/links/link_tables.h"

namespace links {

namespace {

// The root of an origin followed by `suffix`; empty for an empty origin.
QString rootOf(const QString& origin, const QString& suffix)
{
    // Without this check an unset origin would become "/" or "/hc/en-us" and no longer read as
    // empty.
    return origin.isEmpty() ? QString() : origin + suffix;
}

// Expects a root that is empty or ends with "/", since the paths here start without one. With an
// empty root the entries keep their bare paths, such as "tiles/", and only "main" has an empty
// target.
LinkFamily cloudFamily(const QString& root)
{
    // The values are positional: root, medium and table in the order LinkFamily declares them, and
    // in each entry the target before its campaign content.
    return {root, QStringLiteral("upload | cloud"),
            {
                {QStringLiteral("sign"), {root + QStringLiteral("auth/engine?mode=select&title=sign"), QStringLiteral("sign")}},
                {QStringLiteral("create"), {root + QStringLiteral("auth/engine?mode=select&title=create"), QStringLiteral("create")}},
                {QStringLiteral("main"), {root, QStringLiteral("logo")}},
                {QStringLiteral("tiles"), {root + QStringLiteral("tiles/"), QStringLiteral("manage tiles")}},
                {QStringLiteral("settings"), {root + QStringLiteral("account/settings"), QStringLiteral("failed upgrade")}},
                {QStringLiteral("desktop"), {root + QStringLiteral("account/engine"), {}}},
                {QStringLiteral("engine"), {root + QStringLiteral("account/engine"), {}}},
            }};
}

QHash<QString, LinkTarget> docsGuideLinks(const QString& root)
{
    const QString guides = root + QStringLiteral("/guides/map-tilling-hosting/data-processing/");
    return {
        {QStringLiteral("main-guides"), {guides, {}}},
        // The guide address ends with "/", so these three hold "//".
        {QStringLiteral("georeferencer"), {guides + QStringLiteral("/georeferencing"), QStringLiteral("howto georeferencing")}},
        {QStringLiteral("basemap-cloud"),
         {guides + QStringLiteral("/add-a-basemap-from-velmora-cloud-to-velmora-engine"), QStringLiteral("howto cloud")}},
        {QStringLiteral("basemap-server"),
         {guides + QStringLiteral("/add-a-basemap-from-velmora-server-to-velmora-engine"), QStringLiteral("howto server")}},
        {QStringLiteral("merge-tilesets"), {guides + QStringLiteral("how-to-merge-tilesets-mbtiles/"), {}}},
    };
}

// The root must come without a closing "/": "cloud-tiles-api" is root, then "/cloud/api", then
// "/tiles".
QHash<QString, LinkTarget> docsApiLinks(const QString& root)
{
    const QString cloudApi = root + QStringLiteral("/cloud/api");
    const QString serverApi = root + QStringLiteral("/server/api");
    return {
        {QStringLiteral("cloud-api"), {cloudApi, QStringLiteral("cloud api")}},
        {QStringLiteral("cloud-coordinates-api"), {cloudApi + QStringLiteral("/coordinates"), QStringLiteral("cloud coordinates api")}},
        {QStringLiteral("cloud-geolocation-api"), {cloudApi + QStringLiteral("/geolocation"), QStringLiteral("cloud geolocation api")}},
        {QStringLiteral("cloud-geocoding-api"), {cloudApi + QStringLiteral("/geocoding"), QStringLiteral("cloud geocoding api")}},
        {QStringLiteral("cloud-tiles-api"), {cloudApi + QStringLiteral("/tiles"), QStringLiteral("cloud tiles api")}},
        {QStringLiteral("cloud-maps-api"), {cloudApi + QStringLiteral("/maps"), QStringLiteral("cloud maps api")}},
        {QStringLiteral("cloud-static-maps-api"), {cloudApi + QStringLiteral("/static-maps"), QStringLiteral("cloud static maps api")}},
        {QStringLiteral("server-api"), {serverApi, QStringLiteral("server api")}},
        {QStringLiteral("server-tiles-api"), {serverApi + QStringLiteral("/tiles"), QStringLiteral("server tiles api")}},
        {QStringLiteral("server-maps-api"), {serverApi + QStringLiteral("/maps"), QStringLiteral("server maps api")}},
        {QStringLiteral("server-static-maps-api"), {serverApi + QStringLiteral("/static-maps"), QStringLiteral("server static maps")}},
    };
}

LinkFamily docsFamily(const QString& root, const QString& helpCentre)
{
    // The guide links come first, then the others are inserted over them. QHash::insert replaces
    // the value of a key already present, so a name used twice would silently keep the later
    // target; the names are distinct as they stand.
    LinkFamily family{root, QStringLiteral("doc | link"), docsGuideLinks(root)};
    family.named.insert(docsApiLinks(root));
    family.named.insert(QStringLiteral("main-documentation"), {helpCentre, {}});
    family.named.insert(QStringLiteral("main-docs"), {root, {}});
    family.named.insert(QStringLiteral("engine-manual"), {root + QStringLiteral("/engine"), QStringLiteral("engine manual")});
    family.named.insert(QStringLiteral("new-support-request"), {helpCentre + QStringLiteral("/requests/new"), {}});
    return family;
}

// The bounding box tool has an origin of its own, so "t-bbox" takes its whole target from bboxTool
// and may be empty while the other entries are set.
LinkFamily webFamily(const QString& root, const QString& bboxTool)
{
    return {root, QStringLiteral("web | link"),
            {
                {QStringLiteral("main"), {root, QStringLiteral("logo")}},
                {QStringLiteral("cloud"), {root + QStringLiteral("cloud/"), QStringLiteral("product cloud")}},
                {QStringLiteral("support"), {root + QStringLiteral("support/"), QStringLiteral("ask devs")}},
                {QStringLiteral("ideas"), {root + QStringLiteral("engine/ideas/"), QStringLiteral("new idea")}},
                {QStringLiteral("t-corners"), {root + QStringLiteral("tools/overlay-corners-leaflet/"), QStringLiteral("corners service")}},
                {QStringLiteral("t-bbox"), {bboxTool, QStringLiteral("bounding box")}},
            }};
}

}  // namespace

// Names match exactly, case included. With a cloud root R, "tiles" gives R + "tiles/" from the
// table, an unknown "abc" gives R + "abc", and an empty text gives R.
QString LinkFamily::targetOf(const QString& link) const
{
    const auto found = named.constFind(link);
    return found != named.constEnd() ? found->target : root + link;
}

LinkFamilies makeLinkFamilies(const SiteOrigins& origins)
{
    const QString docsRoot = rootOf(origins.docs, {});
    const QString helpCentre = rootOf(origins.helpCentre, QStringLiteral("/hc/en-us"));
    // The order is that of the members of LinkFamilies; all four have the same type, so two
    // swapped here would still compile. The data family has no names, so its links are always root
    // plus text.
    return {
        cloudFamily(rootOf(origins.cloud, QStringLiteral("/"))),
        docsFamily(docsRoot, helpCentre),
        webFamily(rootOf(origins.web, QStringLiteral("/")), rootOf(origins.bboxTool, QStringLiteral("/"))),
        {rootOf(origins.data, QStringLiteral("/")), QStringLiteral("render | advert"), {}},
    };
}

}  // namespace links
