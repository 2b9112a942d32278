// The View Remote page: the tile set that a finished upload of the task
// chosen on the Tasks page published, drawn from its own web addresses. The
// task's remote source holds the published TileJSON address; the page asks
// for the document when it is not ready and draws the map once it is.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0
import "../components"

Item {
    id: viewRemotePage
    objectName: "ViewRemotePage"

    readonly property QtObject task: tasks.options
    readonly property QtObject remote: task ? task.sources.remoteSource : null
    readonly property bool ready: remote !== null && remote.tileJsonReady

    function load() {
        if (visible && remote && !remote.tileJsonReady)
            remote.downloadTileJson()
    }

    onVisibleChanged: load()
    onRemoteChanged: load()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Label {
            objectName: "viewRemoteTitle"
            Layout.fillWidth: true
            text: viewRemotePage.task ? viewRemotePage.task.tilesetTitle : ""
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font.pixelSize: 22
        }
        Label {
            objectName: "viewRemoteAddress"
            Layout.fillWidth: true
            text: viewRemotePage.remote ? viewRemotePage.remote.tileJsonUrl : ""
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: "#6c757d"
        }

        // The map (and with it the web engine) exists while the page shows a
        // ready document.
        Loader {
            objectName: "viewRemotePreview"
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: viewRemotePage.visible && viewRemotePage.ready
            sourceComponent: MapComponent {
                vsrc: viewRemotePage.remote
                remote: true
            }
        }
        Label {
            objectName: "viewRemoteWaiting"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !viewRemotePage.ready
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: qsTr("Loading the published tileset...")
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "viewRemoteBackButton"
                text: qsTr("BACK")
                onClicked: window.goBack()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "viewRemoteOpenButton"
                text: qsTr("Open in browser")
                enabled: viewRemotePage.task !== null && viewRemotePage.task.browserUrl().length > 0
                onClicked: Qt.openUrlExternally(viewRemotePage.task.browserUrl())
            }
        }
    }
}
