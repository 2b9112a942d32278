// The footprint map of the input page: the footprints of the task's inputs
// (or of the search's matches) on a web map, the selected ones highlighted.
// A click on a footprint selects its input (Control toggles it), a click
// beside the footprints clears the selection, and the pointer over a
// footprint marks its row. The page reaches the task's map bridge through
// the channel object "inputPage".
import QtQuick
import QtWebChannel

Item {
    id: footprintMap

    // The task's input list, its input search and its map bridge.
    property QtObject sources: null
    property QtObject search: null
    property QtObject map: null
    // Whether the basemap button is offered.
    property bool basemapButtonVisible: true

    // The uid under the pointer, on the map or in the file list.
    property string hoveredUid: ""
    readonly property alias webView: view

    // Moves the hover to `uid` (empty for none); the file list's pointer
    // enter and exit call it too.
    function hover(uid) {
        const next = uid ? uid : ""
        if (next === hoveredUid)
            return
        if (hoveredUid.length > 0)
            map.unhoverSource()
        hoveredUid = next
        if (next.length > 0)
            map.hoverSource(next)
    }

    function candidates() {
        const list = search && search.active ? search : sources
        const result = []
        for (let i = 0; list && i < list.rows; ++i) {
            const source = list.getSource(i)
            if (source)
                result.push(source)
        }
        return result
    }

    function bounds() {
        const text = sources.numSelected > 0 ? sources.liveSelectedBounds : sources.liveBounds
        try {
            const list = JSON.parse(text)
            return Array.isArray(list) && list.length === 4 ? list.map(Number) : null
        } catch (error) {
            return null
        }
    }

    // Draws the footprints again; `fit` also fits the view to them unless
    // the change came from a click on the map.
    function refresh(fit) {
        if (!view.ready || !sources)
            return
        const items = []
        for (const source of candidates()) {
            if (!source.hasPreview)
                continue
            try {
                items.push({
                    uid: source.uid,
                    polygon: JSON.parse(source.livePolygon),
                    selected: sources.isSelected(source.uid)
                })
            } catch (error) {
                continue
            }
        }
        view.send("footprints", {
            items: items,
            fit: fit && !(map && map.selectedFromMap) ? bounds() : null
        })
    }

    function clear() {
        view.send("footprints", { items: [], fit: null })
    }

    Connections {
        target: footprintMap.sources
        ignoreUnknownSignals: true
        function onSelectionChangeCompleted() { footprintMap.refresh(true) }
        function onRowsChanged() { footprintMap.refresh(true) }
        function onRemovedSourceUid(uid) { footprintMap.refresh(false) }
        function onLiveBoundsChanged() { footprintMap.refresh(false) }
    }

    Connections {
        target: footprintMap.search
        ignoreUnknownSignals: true
        function onInProgressChanged(inProgress) { if (inProgress) footprintMap.clear() }
        function onResultsReady() { footprintMap.refresh(true) }
        function onActiveChanged() { if (!footprintMap.search.active) footprintMap.refresh(true) }
    }

    // What the page calls on the input page.
    QtObject {
        id: inputPage
        WebChannel.id: "inputPage"

        function onFeatureClick(uid) { footprintMap.map.selectSource(uid) }
        function onNoFeatureFound() { footprintMap.map.unselectSource() }
        function onVectorMove(uid) { footprintMap.hover(uid) }
        function onControlKey(pressed) { footprintMap.map.setCtrlPressed(pressed) }
    }

    BasemapLink {
        id: basemapLink
        view: view
    }

    MapWebView {
        id: view
        objectName: "footprintWebView"
        anchors.fill: parent
        pageObject: inputPage
        onPageReady: {
            view.send("footprintMap", true)
            basemapLink.apply(basemap.selectedUrl)
            footprintMap.refresh(true)
        }
        onActiveFocusChanged: if (!activeFocus && footprintMap.map) footprintMap.map.focusLost()
    }

    BasemapButton {
        objectName: "footprintBasemapButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 10
        visible: footprintMap.basemapButtonVisible
    }
}
