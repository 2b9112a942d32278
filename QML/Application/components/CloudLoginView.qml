// The web view of the cloud sign-in window: its profile goes to the
// web-engine service before the sign-in page loads; `completed` is raised
// when the view reaches the completion address. Links to other sites open
// in the system's browser.
import QtQuick
import QtWebEngine

WebEngineView {
    id: view
    objectName: "cloudLoginView"

    property string completionAddress: ""
    signal completed()

    function start(address) {
        webEngine.profile = view.profile
        view.url = address
    }

    settings.javascriptCanOpenWindows: false
    settings.pluginsEnabled: false

    onUrlChanged: {
        if (completionAddress.length > 0 && url.toString().startsWith(completionAddress))
            view.completed()
    }

    onNewWindowRequested: function (request) {
        const text = request.requestedUrl.toString()
        if (text.startsWith("https://") || text.startsWith("http://"))
            Qt.openUrlExternally(request.requestedUrl)
    }

    onJavaScriptConsoleMessage: function (level, message, lineNumber, sourceID) {
        console.debug("sign-in page:", message, sourceID + ":" + lineNumber)
    }
}
