// Tells a map page which basemap to draw: the TileJSON address of the
// selected basemap, or null for none (no row selected, a coordinate system
// that allows no basemap, or no hosting key of the cloud account).
import QtQuick

QtObject {
    id: link

    // The MapWebView to tell.
    property var view: null
    // Whether the shown coordinate system allows basemaps.
    property bool allowed: true

    function apply(url) {
        if (!view)
            return
        const usable = allowed && url && url.length > 0 && cloud.hostingKey.length > 0
        view.send("basemap", usable ? url : null)
    }

    onAllowedChanged: apply(basemap.selectedUrl)

    property Connections basemapChanges: Connections {
        target: basemap
        function onApplyBasemap(url) { link.apply(url) }
    }
    property Connections keyChanges: Connections {
        target: cloud
        function onHostingKeyChanged() { link.apply(basemap.selectedUrl) }
    }
}
