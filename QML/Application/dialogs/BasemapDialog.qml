// The basemap dialog: one tile per basemap of the list (its name, its
// preview tile, highlighted when selected, removable unless a default), and
// for a signed-in user a field to add a basemap by its TileJSON address.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Dialog {
    id: dialog
    objectName: "basemapDialog"

    readonly property bool signedIn: !cloud.anonymous && cloud.hostingKey.length > 0

    function addTyped() {
        if (urlField.text.length > 0 && !basemap.downloadInProgress)
            basemap.addBasemapJSON(urlField.text)
    }

    // A help article of the documentation site; nothing without its address.
    function openHelp(key, content) {
        const link = links.vlDoc(key, "basemap | desc", content)
        if (link.length > 0)
            Qt.openUrlExternally(link)
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 40 : 600, 600)
    height: Math.min(parent ? parent.height - 40 : 520, 520)
    modal: true
    standardButtons: Dialog.Close

    onOpened: analytics.sendScreen("dialog-basemap", "")
    onClosed: urlField.text = ""

    Connections {
        target: basemap
        function onCloseDialog() { dialog.close() }
        function onDownloadComplete(wasError) {
            if (!basemap.initializing && !wasError)
                urlField.text = ""
        }
    }

    contentItem: ColumnLayout {
        spacing: 10

        GridView {
            id: tiles
            objectName: "basemapTiles"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            cellWidth: 136
            cellHeight: 150
            model: basemap
            ScrollBar.vertical: ScrollBar {}

            delegate: Item {
                objectName: "basemapTile" + index
                width: tiles.cellWidth
                height: tiles.cellHeight

                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 4
                    radius: 4
                    color: model.selected ? "#dbe9f4" : "white"
                    border.color: model.selected ? "#457b9d" : "#d0d7de"
                    border.width: model.selected ? 2 : 1

                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: 6
                        spacing: 4
                        Rectangle {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            color: "#f1f5f9"
                            Image {
                                anchors.fill: parent
                                fillMode: Image.PreserveAspectCrop
                                asynchronous: true
                                source: model.preview
                            }
                        }
                        Label {
                            Layout.fillWidth: true
                            text: model.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignHCenter
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: model.selected = true
                    }
                    ToolButton {
                        objectName: "basemapRemove" + index
                        anchors.top: parent.top
                        anchors.right: parent.right
                        visible: !model.defaultBasemap
                        text: "\u2715"
                        onClicked: model.removeMap = true
                    }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            visible: dialog.signedIn
            spacing: 6

            Label {
                text: qsTr("Add a custom basemap service via TileJSON URL")
                font.bold: true
            }
            RowLayout {
                Layout.fillWidth: true
                TextField {
                    id: urlField
                    objectName: "basemapUrlField"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Type TileJSON url...")
                    selectByMouse: true
                    enabled: !basemap.downloadInProgress
                    onAccepted: dialog.addTyped()
                }
                Button {
                    objectName: "basemapAddButton"
                    text: qsTr("Add layer")
                    enabled: !basemap.downloadInProgress
                    onClicked: dialog.addTyped()
                }
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: "#6c757d"
                text: qsTr("Basemap service should serve 512x512 tiles.") + qsTr(" Use {key} holder to use your Velmora Cloud key.")
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                Label {
                    color: "#6c757d"
                    text: qsTr("How to get a TileJSON URL:")
                }
                Button {
                    objectName: "basemapHelpCloudLink"
                    flat: true
                    text: qsTr("from Velmora Cloud")
                    onClicked: dialog.openHelp("basemap-cloud", "howto cloud")
                }
                Button {
                    objectName: "basemapHelpServerLink"
                    flat: true
                    text: qsTr("from Velmora Server")
                    onClicked: dialog.openHelp("basemap-server", "howto server")
                }
            }
        }
    }
}
