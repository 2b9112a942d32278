/*
 * Holds the tables from which the loader builds the program: which services to create and in what
 * order, which placeholders stand beside them, and which classes and names QML gets to know.
 * Macros turn a class name into a row with its text and a factory or registration function.
 * Reading a table creates no service and registers no type; that happens when the loader calls the
 * function stored in a row. The context names tie the tables together, since the loader looks up
 * each published object by that text.
 */
#include "app/loader/service_rows.h"

#include <QtQml/qqml.h>

#include "app/framework/retina_double_validator.h"
#include "app/identity/namespace.h"
#include "app/menu/menu_service.h"
#include "app/messages/error_service.h"
#include "app/pages/page_history_service.h"
#include "app/placeholders/layers/dummy_add_layer_attr_service.h"
#include "app/placeholders/layers/dummy_add_source_layer_service.h"
#include "app/placeholders/layers/dummy_output_layers_service.h"
#include "app/placeholders/merge/dummy_merge_tiles_service.h"
#include "app/placeholders/merge/dummy_search_merge_service.h"
#include "app/placeholders/output/dummy_estimates_service.h"
#include "app/placeholders/output/dummy_metadata_service.h"
#include "app/placeholders/output/dummy_output_coordinates_service.h"
#include "app/placeholders/output/dummy_tiler_service.h"
#include "app/placeholders/output/dummy_tiler_vector_service.h"
#include "app/placeholders/output/dummy_zoom_service.h"
#include "app/placeholders/sources/dummy_loading_thread_service.h"
#include "app/placeholders/sources/dummy_map_service.h"
#include "app/placeholders/sources/dummy_search_source_service.h"
#include "app/placeholders/sources/dummy_source_service.h"
#include "app/settings/settings_service.h"
#include "cloud/cloud_push_maps.h"
#include "cloud/cloud_push_service.h"
#include "cloud/cloud_service.h"
#include "preview/basemaps/basemap_service.h"
#include "preview/color_picker_service.h"
#include "preview/sources/remote/remote_source.h"
#include "preview/server/tile_server.h"
#include "preview/tile_format.h"
#include "preview/sources/base/viewer_source.h"
#include "preview/web_engine_service.h"
#include "sources/crs/crsdex_service.h"
#include "sources/crs/srs_service.h"
#include "sources/crs/utm_service.h"
#include "sources/georef/georeferencer_service.h"
#include "sources/georef/map_service.h"
#include "sources/inputs/source/bands_model.h"
#include "sources/inputs/loading/loading_thread_service.h"
#include "sources/inputs/list/search_source_service.h"
#include "sources/inputs/source/source.h"
#include "sources/inputs/list/source_service.h"
#include "sources/inputs/source/vector_source.h"
#include "support/analytics_service.h"
#include "support/updates/auto_update_service.h"
#include "support/link_service.h"
#include "support/reports/report_service.h"
#include "tasks/layers/add_layer_attributes_service.h"
#include "tasks/layers/add_source_layer_service.h"
#include "tasks/layers/layer_attributes_service.h"
#include "tasks/layers/output_layers_service.h"
#include "tasks/merge/merge_tiles_service.h"
#include "tasks/merge/search_merge_service.h"
#include "tasks/output/estimates_service.h"
#include "tasks/output/metadata_service.h"
#include "tasks/output/output_coordinates_service.h"
#include "tasks/output/tiler_vector_service.h"
#include "tasks/output/zoom_service.h"
#include "tasks/render_service.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"
#include "tasks/tiler_service.h"

namespace {

// Gives the service classes one common function signature, so that the address of an instance fits
// the create field of a row. The class needs a constructor callable with a single QObject pointer
// and must convert to QObject. The object is made with new and handed over as a raw pointer, so
// its life depends on the parent or on whoever receives it.
template <class T>
QObject* make(QObject* parent)
{
    return new T(parent);
}

// Delays the registration: the class is fixed here as a template argument, but QML learns of it
// only when the stored function is called. The class must be constructible without arguments, as
// Namespace is through its default parent, because QML creates instances itself.
template <class T>
QmlTypeRow qmlType(const char* name)
{
    // The pointer is stored and captured, not the text, so the name must outlive the table; the
    // string literals the macro makes do.
    return {name, [name] { qmlRegisterType<T>("Velmora", 1, 0, name); }};
}

}  // namespace

// The class name serves as text and as type: VELMORA_ROW(4, Namespace, "namespace") becomes {4,
// "Namespace", "namespace", &make<Namespace>}.
#define VELMORA_ROW(number, Class, context) {number, #Class, context, &make<Class>}
// The QML name is the C++ class name, so renaming a class also renames the type that QML code must
// use.
#define VELMORA_QML_TYPE(Class) qmlType<Class>(#Class)

// Row order is creation order, so a service whose constructor looks up another one has to stand
// below it. The numbers matter as well: the loader compares them with gdalAfterService, so
// renumbering moves the point where the GDAL environment is set up. As it stands, that falls
// between AutoUpdateService (5) and AnalyticsService (6).
const std::vector<ServiceRow>& globalServiceRows()
{
    // Built on the first call, not at program start, and shared by later calls.
    static const std::vector<ServiceRow> rows{
        VELMORA_ROW(1, TasksService, "tasks"),
        VELMORA_ROW(2, ErrorService, "error"),
        VELMORA_ROW(3, SettingsService, "settings"),
        VELMORA_ROW(4, Namespace, "namespace"),
        VELMORA_ROW(5, AutoUpdateService, "autoUpdate"),
        VELMORA_ROW(6, AnalyticsService, "analytics"),
        VELMORA_ROW(7, LinkService, "links"),
        VELMORA_ROW(8, TileServer, "tileServer"),
        VELMORA_ROW(9, RenderService, "renderer"),
        VELMORA_ROW(10, CloudService, "cloud"),
        VELMORA_ROW(11, CrsdexService, "crsdex"),
        VELMORA_ROW(12, UTMService, "utm"),
        VELMORA_ROW(13, PageHistoryService, "pageHistory"),
        VELMORA_ROW(14, CloudPushMaps, "cloudPushMaps"),
        VELMORA_ROW(15, CloudPushService, "cloudPush"),
        VELMORA_ROW(16, SRSService, "srs"),
        VELMORA_ROW(17, WebEngineService, "webEngine"),
        VELMORA_ROW(18, ReportService, "report"),
        VELMORA_ROW(19, RetinaDoubleValidator, "doubleValidator"),
        VELMORA_ROW(20, GeoreferencerService, "georeferencer"),
        VELMORA_ROW(21, MenuService, "menu"),
        VELMORA_ROW(22, ColorPickerService, "qtColorPicker"),
        VELMORA_ROW(23, BasemapService, "basemap"),
    };
    return rows;
}

// The numbers start again at 1, so these rows must not be run through the creation of global
// services: row 5 here would set up the GDAL environment a second time. The context names all
// begin with "dummy", which keeps them apart from the global ones in the loader's table, where a
// repeated name would replace the earlier object.
const std::vector<ServiceRow>& placeholderRows()
{
    static const std::vector<ServiceRow> rows{
        VELMORA_ROW(1, DummyOutputCoordinatesService, "dummyOutputCoordinatesService"),
        VELMORA_ROW(2, DummyTilerService, "dummyTilerService"),
        VELMORA_ROW(3, DummySourceService, "dummySourceService"),
        VELMORA_ROW(4, DummyTilerVectorService, "dummyTilerVectorService"),
        VELMORA_ROW(5, DummyZoomService, "dummyZoomService"),
        VELMORA_ROW(6, DummyOutputLayersService, "dummyOutputLayersService"),
        VELMORA_ROW(7, DummyAddLayerAttrService, "dummyAddLayerAttrService"),
        VELMORA_ROW(8, DummyAddSourceLayerService, "dummyAddSourceLayerService"),
        VELMORA_ROW(9, DummyLoadingThreadService, "dummyLoadingThreadService"),
        VELMORA_ROW(10, DummySearchSourceService, "dummySearchSourceService"),
        VELMORA_ROW(11, DummySearchMergeService, "dummySearchMergeService"),
        VELMORA_ROW(12, DummyMergeTilesService, "dummyMergeTilesService"),
        VELMORA_ROW(13, DummyEstimatesService, "dummyEstimatesService"),
        VELMORA_ROW(14, DummyMapService, "dummyMapService"),
        VELMORA_ROW(15, DummyMetadataService, "dummyMetadataService"),
    };
    return rows;
}

// Not a mirror of the global table: Source, BandsModel and Task are here without a global row,
// while RenderService has a row but no entry here. An instance that QML creates from one of these
// types is a new object, separate from the global service published under a context name.
const std::vector<QmlTypeRow>& qmlTypeRows()
{
    static const std::vector<QmlTypeRow> rows{
        VELMORA_QML_TYPE(SettingsService), VELMORA_QML_TYPE(CloudService),
        VELMORA_QML_TYPE(SourceService), VELMORA_QML_TYPE(SearchSourceService),
        VELMORA_QML_TYPE(Source), VELMORA_QML_TYPE(Namespace),
        VELMORA_QML_TYPE(TileFormat), VELMORA_QML_TYPE(TilerService),
        VELMORA_QML_TYPE(CrsdexService), VELMORA_QML_TYPE(UTMService),
        VELMORA_QML_TYPE(TileServer), VELMORA_QML_TYPE(RemoteSource),
        VELMORA_QML_TYPE(ViewerSource), VELMORA_QML_TYPE(PageHistoryService),
        VELMORA_QML_TYPE(CloudPushService), VELMORA_QML_TYPE(CloudPushMaps),
        VELMORA_QML_TYPE(SRSService), VELMORA_QML_TYPE(WebEngineService),
        VELMORA_QML_TYPE(BandsModel), VELMORA_QML_TYPE(ReportService),
        VELMORA_QML_TYPE(RetinaDoubleValidator), VELMORA_QML_TYPE(GeoreferencerService),
        VELMORA_QML_TYPE(MenuService), VELMORA_QML_TYPE(AnalyticsService),
        VELMORA_QML_TYPE(LinkService), VELMORA_QML_TYPE(AutoUpdateService),
        VELMORA_QML_TYPE(ColorPickerService), VELMORA_QML_TYPE(OutputCoordinatesService),
        VELMORA_QML_TYPE(ZoomService), VELMORA_QML_TYPE(MapService),
        VELMORA_QML_TYPE(VectorSource), VELMORA_QML_TYPE(OutputLayersService),
        VELMORA_QML_TYPE(AddSourceLayerService), VELMORA_QML_TYPE(AddLayerAttributesService),
        VELMORA_QML_TYPE(LayerAttributesService), VELMORA_QML_TYPE(TilerVectorService),
        VELMORA_QML_TYPE(MetadataService), VELMORA_QML_TYPE(EstimatesService),
        VELMORA_QML_TYPE(BasemapService), VELMORA_QML_TYPE(ErrorService),
        VELMORA_QML_TYPE(LoadingThreadService), VELMORA_QML_TYPE(TasksService),
        VELMORA_QML_TYPE(MergeTilesService), VELMORA_QML_TYPE(SearchMergeService),
        VELMORA_QML_TYPE(Task),
    };
    return rows;
}

QStringList rootContextNames()
{
    // This order is separate from the creation order: "tasks" is created first but named last
    // here. A new global service needs its context name in this list as well as its row, otherwise
    // the loader creates it but QML cannot reach it by name.
    QStringList names{
        "settings", "cloud", "namespace", "crsdex", "utm", "pageHistory", "tileServer",
        "renderer", "cloudPush", "cloudPushMaps", "srs", "webEngine", "report",
        "licenseAgreement", "doubleValidator", "georeferencer", "menu", "analytics", "links",
        "autoUpdate", "qtColorPicker", "basemap", "error", "tasks"};
    // Taken from the table, so a new placeholder row needs no second entry. The 24 names above and
    // 15 placeholders give 39.
    for (const ServiceRow& row : placeholderRows()) names.append(QLatin1String(row.contextName));
    return names;
}
