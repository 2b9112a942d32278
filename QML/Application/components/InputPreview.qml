// The input page's view of its inputs: the image of the one selected raster
// (with the build of its overviews while it lacks them), else the
// footprints of the inputs on the map. The maps (and with them the web
// engine) exist while the page shows.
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
        objectName: "inputImageView"
        anchors.fill: parent
        source: preview.active ? "MapComponent.qml" : ""
        visible: preview.imageShown
    }
    Binding { target: image.item; property: "vsrc"; value: preview.imageShown ? preview.selected.viewerSource : null; when: image.item !== null }
    Binding { target: image.item; property: "tileUid"; value: preview.imageShown ? preview.selected.uid : ""; when: image.item !== null }
    Binding { target: image.item; property: "imageStamp"; value: preview.imageShown ? preview.selected.imageStamp : "0"; when: image.item !== null }

    Loader {
        id: footprints
        objectName: "inputFootprintMap"
        anchors.fill: parent
        source: preview.active ? "FootprintMapComponent.qml" : ""
        visible: !preview.imageShown && preview.sources !== null && preview.sources.canShowMap
        onLoaded: {
            item.sources = Qt.binding(() => preview.sources)
            item.search = Qt.binding(() => preview.search)
            item.map = Qt.binding(() => preview.map)
        }
    }
}
