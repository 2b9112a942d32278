// The map preview of one viewer source: an input's raster in its own pixel
// space, or a tile set (MBTiles, GeoPackage) in its coordinate system, with
// the selected basemap behind it where the coordinate system allows one.
// The tile grid, zoom levels and tile addresses come from the viewer
// source's properties; the style and TileJSON of a vector tile set reach
// the page as objects over the web channel. While the raster lacks the
// overviews a smooth preview needs, the map is hidden and the user can
// build them, following the progress.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0
import Velmora.Preview 1.0

Item {
    id: mapComponent

    // The previewed source; null shows an empty map.
    property ViewerSource vsrc: null
    // The uid and image stamp in the tile addresses: an input's own uid and
    // `imageStamp` for its image; the viewer source's uid and "0" for a
    // tile set.
    property string tileUid: vsrc ? vsrc.uid : ""
    property string imageStamp: "0"
    // Whether the basemap button is offered.
    property bool basemapButtonVisible: true
    // A remote tile set (RemoteSource): its tiles come from its own addresses.
    property bool remote: false

    // A raster input previewed in pixel space (neither a tile set nor remote).
    readonly property bool pixelSpace: vsrc !== null && !vsrc.isPackage && vsrc.filepath.length > 0
    readonly property string projection: !vsrc ? "" : pixelSpace || vsrc.epsg === "EPSG:-1" ? "PIXELS" : vsrc.epsg
    readonly property bool basemapsAllowed: ["EPSG:3857", "EPSG:900913", "EPSG:4326", "PIXELS"].indexOf(projection) >= 0
    readonly property bool imageShown: vsrc !== null && !vsrc.needsOverview
    readonly property alias webView: view

    // The address template of the source's tiles.
    function tileAddress() {
        if (remote)
            return vsrc.tiles()
        if (pixelSpace)
            return "gdal://tile/%1/%2/{z}/{x}/{y}.png".arg(tileUid).arg(imageStamp)
        return "gdal://tile/%1/%2/{z}/{x}/{%3}%4".arg(tileUid).arg(imageStamp)
                                                   .arg(vsrc.isTms ? "-y" : "y").arg(vsrc.ext)
    }

    function numbers(text) {
        try {
            const list = JSON.parse(text)
            return Array.isArray(list) && list.length === 4 ? list.map(Number) : null
        } catch (error) {
            return null
        }
    }

    // What the page needs to draw the source: grid, addresses and, for
    // vector tiles, the style.
    function sourceCommand() {
        const extent = numbers(vsrc.gridExtent)
        // An MBTiles level 0 is one tile over the whole grid, whatever the
        // tile size; the other sources state their level-0 resolution.
        const resolution0 = pixelSpace ? Number(vsrc.maxResolution)
                          : vsrc.isMBTiles && extent ? (extent[2] - extent[0]) / vsrc.tileWidth
                          : Number(vsrc.zeroResolution)
        const resolutions = []
        for (let z = 0; z <= vsrc.maxZoom; ++z)
            resolutions.push(resolution0 / Math.pow(2, z))
        const address = tileAddress()
        return {
            projection: projection === "EPSG:900913" ? "EPSG:3857" : projection,
            extent: extent,
            mapExtent: numbers(vsrc.mapExtent),
            // A GeoPackage's document holds no bounds of its own (only
            // the whole world's defaults): its data extent is mapExtent.
            bounds: pixelSpace || vsrc.isGeoPackage ? null : numbers(vsrc.bounds),
            resolutions: resolutions,
            minZoom: Math.min(vsrc.minZoom, vsrc.maxZoom),
            tileSize: [vsrc.tileWidth, vsrc.tileHeight],
            tiles: address,
            vector: vsrc.isVector,
            style: vsrc.isVector ? documents.style(vsrc, address) : null
        }
    }

    function refresh() {
        if (!view.ready)
            return
        view.send("source", vsrc && imageShown ? sourceCommand() : null)
        basemapLink.apply(basemapsAllowed ? basemap.selectedUrl : "")
    }

    onVsrcChanged: refresh()
    // A source sent while the map had no size on screen (a hidden page, as
    // the second task's are while the first one shows) is sent again when
    // the map is shown, so that the view fits its data.
    readonly property bool onScreen: visible && width > 0 && height > 0
    onOnScreenChanged: if (onScreen) refresh()
    onTileUidChanged: refresh()
    onImageStampChanged: refresh()
    onImageShownChanged: refresh()

    MapPageDocuments { id: documents }

    Connections {
        target: mapComponent.vsrc
        ignoreUnknownSignals: true
        function onInitFinished() { mapComponent.refresh() }
        function onGridExtentChanged() { mapComponent.refresh() }
        function onTileJsonReadyChanged() { mapComponent.refresh() }
    }

    BasemapLink {
        id: basemapLink
        view: view
        allowed: mapComponent.basemapsAllowed
    }

    MapWebView {
        id: view
        objectName: "mapWebView"
        anchors.fill: parent
        visible: mapComponent.imageShown
        tileSource: mapComponent.remote ? null : mapComponent.vsrc
        onPageReady: mapComponent.refresh()
    }

    BasemapButton {
        objectName: "basemapButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 10
        visible: mapComponent.basemapButtonVisible && view.visible
        allowed: mapComponent.basemapsAllowed
    }

    // The raster needs overviews first: offer to build them.
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 320)
        visible: mapComponent.vsrc !== null && mapComponent.vsrc.needsOverview
        spacing: 12

        Button {
            objectName: "mapBuildOverviewsButton"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("BUILD OVERVIEWS")
            enabled: mapComponent.vsrc !== null && !mapComponent.vsrc.buildingOverview
            onClicked: mapComponent.vsrc.buildOverviews()
        }
        ProgressBar {
            objectName: "mapOverviewProgress"
            Layout.fillWidth: true
            visible: mapComponent.vsrc !== null && mapComponent.vsrc.buildingOverview
            from: 0
            to: 1
            value: mapComponent.vsrc ? mapComponent.vsrc.overviewProgress : 0
        }
    }
}
