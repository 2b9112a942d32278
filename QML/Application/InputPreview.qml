// The input page's view of its inputs: the image of the one selected raster
// (with the build of its overviews while it lacks them), else the
// footprints of the inputs on the map. The maps exist while the page shows.
import QtQuick

Item {
    id: preview

    property QtObject sources
    property QtObject search
    property QtObject map
    // The input page is shown.
    property bool active: false

    readonly property QtObject selected: sources ? sources.firstSelected : null
    readonly property bool imageShown: active && sources !== null && sources.canViewImage && selected !== null
                                       && selected.isRaster

    // The file list's pointer enter and exit go the map's way: the row and
    // its footprint are marked.
    function hover(uid) {
        if (footprints.item)
            footprints.item.hover(uid)
    }

    Loader {
        id: image
        anchors.fill: parent
        active: preview.active
        visible: preview.imageShown
        sourceComponent: MapComponent {
            objectName: "inputImageView"
            vsrc: preview.imageShown ? preview.selected.viewerSource : null
            tileUid: preview.imageShown ? preview.selected.uid : ""
            imageStamp: preview.imageShown ? preview.selected.imageStamp : "0"
        }
    }

    Loader {
        id: footprints
        anchors.fill: parent
        active: preview.active
        visible: !preview.imageShown && preview.sources !== null && preview.sources.canShowMap
        sourceComponent: FootprintMapComponent {
            objectName: "inputFootprintMap"
            sources: preview.sources
            search: preview.search
            map: preview.map
        }
    }
}
