// The visual georeferencer: the web georeferencing page for the source that
// the georeferencer service holds. The page reaches the program only through
// the bridge registered in its web channel and the two injected scripts; it
// stays on its own address (other links open in the system's browser) and a
// certificate error rejects it.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtWebEngine
import QtWebChannel

Item {
    id: page
    objectName: "GeoreferencerPage"

    // Raised when the run ends, saved or not.
    signal finished()

    property bool connectionProblem: false
    property int checkLoads: 0

    // Starts a run for `source` (the input page calls this): a source with
    // neither coordinate system nor georeference gets Web Mercator first.
    function open(source) {
        if (source && !source.correctSRS && !source.correctGeoreference)
            source.setWKT("EPSG:3857")
        georeferencer.setSource(source)
        connectionProblem = false
        checkLoads = 0
        webView.visible = false
        const link = georeferencer.getServiceLink()
        if (link.length === 0) {
            connectionProblem = true
            return
        }
        georeferencer.loading = true
        webView.url = link
    }

    function closeWithSave() {
        if (typeof tasks !== "undefined" && tasks.active)
            tasks.active.georeferencerUsed = true
        georeferencer.gr_save(true, true)
    }

    function closeWithoutSave() {
        georeferencer.vl_clear()
        georeferencer.gr_close()
    }

    WebChannel { id: channel }

    Component.onCompleted: georeferencer.injectToWebChannel("georeferencer", channel)

    Connections {
        target: georeferencer
        function onGr_close() { page.finished() }
        function onRunScript(script) { webView.runJavaScript(script) }
        function onCloseGeoreferencer() {
            webView.loadHtml("")
            page.finished()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            WebEngineView {
                id: webView
                objectName: "georeferencerWebView"
                anchors.fill: parent
                visible: false
                webChannel: channel
                // qwebchannel.js at document creation, then the bridge script
                // once the document is ready, both in the page's own world.
                Component.onCompleted: userScripts.collection = [
                    {
                        name: "qwebchannel",
                        sourceUrl: Qt.resolvedUrl("qrc:/qtwebchannel/qwebchannel.js"),
                        injectionPoint: WebEngineScript.DocumentCreation,
                        worldId: WebEngineScript.MainWorld
                    },
                    {
                        name: "georeferencer",
                        sourceUrl: Qt.resolvedUrl("qrc:/HTML/georeferencer.js"),
                        injectionPoint: WebEngineScript.DocumentReady,
                        worldId: WebEngineScript.MainWorld
                    }
                ]

                onUrlChanged: georeferencer.setPageAddress(url)

                onLoadingChanged: function (info) {
                    if (info.status === WebEngineView.LoadFailedStatus) {
                        if (georeferencer.loading) {
                            page.connectionProblem = true
                            georeferencer.loading = false
                        }
                        return
                    }
                    if (info.status !== WebEngineView.LoadSucceededStatus || info.url.toString() === "about:blank")
                        return
                    page.checkLoads += 1
                    if (page.checkLoads === 1) {
                        georeferencer.loading = false
                        webView.reload()
                    } else if (page.checkLoads === 2) {
                        webView.visible = true
                    }
                }

                onNavigationRequested: function (request) {
                    const address = request.url.toString()
                    if (!request.isMainFrame || address === "about:blank" || georeferencer.isServiceAddress(request.url))
                        return
                    request.reject()
                    if (request.navigationType === WebEngineNavigationRequest.LinkClickedNavigation)
                        georeferencer.openExternalLink(address)
                }

                // The outside page's console goes to the debug log, not the warnings.
                onJavaScriptConsoleMessage: function (level, message, lineNumber, sourceID) {
                    console.debug("georeferencer page:", message)
                }

                onNewWindowRequested: function (request) {
                    georeferencer.openExternalLink(request.requestedUrl.toString())
                }

                onCertificateError: function (error) {
                    error.rejectCertificate()
                    page.connectionProblem = true
                    georeferencer.loading = false
                }
            }

            BusyIndicator {
                anchors.centerIn: parent
                running: georeferencer.loading
                visible: running
            }

            Label {
                objectName: "georeferencerConnectionProblem"
                anchors.centerIn: parent
                visible: page.connectionProblem
                text: qsTr("Connection problem detected")
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            Item { Layout.fillWidth: true }
            Button {
                objectName: "georeferencerCancelButton"
                text: qsTr("CANCEL")
                onClicked: page.closeWithoutSave()
            }
            Button {
                objectName: "georeferencerSaveButton"
                text: qsTr("SAVE AND CLOSE")
                enabled: georeferencer.enableSave
                onClicked: page.closeWithSave()
            }
        }
    }
}
