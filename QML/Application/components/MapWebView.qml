// The embedded map page (qrc:/HTML/mapcomponent.html) and its web channel.
// The page and the QML talk only through the channel object
// "mapComponent": the page calls `pageReady()` once its script is connected
// and asks `readsHeld()` of a tile load that failed; every command reaches
// it as the signal `command(name, payload)` with the payload as JSON text.
// The page stays on its own address: any other navigation is refused, and
// a web link the user follows opens in the system's browser.
import QtQuick
import QtWebEngine
import QtWebChannel

WebEngineView {
    id: view

    // True once the page's script has connected its channel.
    property bool ready: false
    // Raised when the page is ready for commands (again after a reload).
    signal pageReady()

    // Sends one command to the page; nothing while it is not ready.
    function send(name, payload) {
        if (ready)
            bridge.command(name, JSON.stringify(payload === undefined ? null : payload))
    }

    // An object of the embedding page published beside "mapComponent"
    // under its own WebChannel.id (the input page's "inputPage").
    property QtObject pageObject: null
    // The viewer source whose tiles the page loads by the "gdal" scheme,
    // if any: the page asks whether its reads wait in a file that stopped
    // answering (`readsHeld()`) of a tile load that failed.
    property QtObject tileSource: null

    url: "qrc:/HTML/mapcomponent.html"
    webChannel: channel
    // Basemap tiles come from their own web addresses; web security stays on.
    settings.localContentCanAccessRemoteUrls: true
    settings.javascriptCanOpenWindows: false
    settings.pluginsEnabled: false

    WebChannel {
        id: channel
        registeredObjects: view.pageObject ? [bridge, view.pageObject] : [bridge]
    }

    QtObject {
        id: bridge
        WebChannel.id: "mapComponent"

        signal command(string name, string payload)

        function pageReady() {
            view.ready = true
            view.pageReady()
        }

        function readsHeld() {
            return view.tileSource !== null && view.tileSource.readsHeld()
        }
    }

    onLoadingChanged: function (info) {
        if (info.status === WebEngineView.LoadStartedStatus)
            view.ready = false
    }

    onNavigationRequested: function (request) {
        if (request.url.toString().startsWith("qrc:"))
            return
        request.reject()
        if (request.navigationType === WebEngineNavigationRequest.LinkClickedNavigation)
            view.openExternally(request.url)
    }

    onNewWindowRequested: function (request) {
        view.openExternally(request.requestedUrl)
    }

    // Only web addresses leave the program; other schemes are dropped.
    function openExternally(address) {
        const text = address.toString()
        if (text.startsWith("https://") || text.startsWith("http://"))
            Qt.openUrlExternally(address)
    }

    // The page's console goes to the debug log, not the warnings.
    onJavaScriptConsoleMessage: function (level, message, lineNumber, sourceID) {
        console.debug("map page:", message, sourceID + ":" + lineNumber)
    }
}
