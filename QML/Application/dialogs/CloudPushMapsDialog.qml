// The bucket map dialog: the maps that the bucket of the chosen task's
// cloud holds, with their format, zoom range, scale and profile. A click
// selects one row, Control+click adds or takes away one; each row opens its
// map in the browser; the selected maps or all of them can be deleted.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "../../Common"

Dialog {
    id: mapsDialog
    objectName: "cloudPushMapsDialog"

    // Lists the bucket of the task chosen on the Tasks page, then shows.
    function openForOptionsTask() {
        cloudPushMaps.setInitSelection(true)
        cloudPushMaps.prepareAndList()
        open()
    }

    // The viewer of a map in the browser address of the task's bucket.
    function openMap(name, format) {
        const task = tasks.options
        if (!task)
            return
        const base = task.browserUrlBase()
        if (base.length > 0)
            Qt.openUrlExternally(base.replace("%2", name).replace("%3", format === "pbf" ? "mapboxgl" : "ol3"))
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 40 : 760, 760)
    height: Math.min(parent ? parent.height - 40 : 520, 520)
    modal: true
    title: qsTr("Maps in the bucket")

    onOpened: analytics.sendScreen("dialog-cloudpush-maps", "")

    Connections {
        target: cloudPushMaps
        function onBucketDestroyFinished() { mapsDialog.close() }
        function onRowsChanged() {
            if (cloudPushMaps.rows === 0)
                mapsDialog.close()
        }
    }

    contentItem: ColumnLayout {
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Label { text: "#"; Layout.preferredWidth: 30; font.bold: true }
            Label { text: qsTr("Map"); Layout.fillWidth: true; font.bold: true }
            Label { text: qsTr("Format"); Layout.preferredWidth: 70; font.bold: true }
            Label { text: qsTr("Zoom"); Layout.preferredWidth: 70; font.bold: true }
            Label { text: qsTr("Scale"); Layout.preferredWidth: 50; font.bold: true }
            Label { text: qsTr("Profile"); Layout.preferredWidth: 90; font.bold: true }
            Item { Layout.preferredWidth: 70 }
        }

        ListView {
            id: mapList
            objectName: "cloudPushMapList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: cloudPushMaps
            ScrollBar.vertical: ScrollBar {}
            delegate: Rectangle {
                objectName: "cloudPushMapRow" + index
                width: mapList.width
                height: 40
                color: model.selected === true ? "#d8e6f3" : "transparent"
                MouseArea {
                    anchors.fill: parent
                    onClicked: function (mouse) {
                        if (mouse.modifiers & Qt.ControlModifier)
                            model.add = true
                        else
                            model.selected = true
                    }
                }
                RowLayout {
                    anchors.fill: parent
                    spacing: 8
                    Label { text: index + 1; Layout.preferredWidth: 30 }
                    Label {
                        text: model.display
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        Layout.fillWidth: true
                    }
                    Label { text: model.format; textFormat: Text.PlainText; Layout.preferredWidth: 70 }
                    Label { text: model.zoom; textFormat: Text.PlainText; Layout.preferredWidth: 70 }
                    Label { text: model.scale; textFormat: Text.PlainText; Layout.preferredWidth: 50 }
                    Label { text: model.profile; textFormat: Text.PlainText; Layout.preferredWidth: 90 }
                    Button {
                        objectName: "cloudPushMapOpen" + index
                        Layout.preferredWidth: 70
                        flat: true
                        text: qsTr("OPEN")
                        onClicked: mapsDialog.openMap(model.display, model.format)
                    }
                }
            }
        }

        BusyIndicator {
            objectName: "cloudPushMapsBusy"
            Layout.alignment: Qt.AlignHCenter
            visible: cloudPushMaps.processing
            running: visible
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "cloudPushMapsDeleteButton"
                text: qsTr("DELETE")
                enabled: !cloudPushMaps.processing && cloudPushMaps.hasSelected && cloudPushMaps.rows > 0
                onClicked: {
                    analytics.sendScreen("cloudpush-maps-delete", "")
                    cloudPushMaps.removeSelectedMaps()
                }
            }
            Button {
                objectName: "cloudPushMapsDeleteAllButton"
                text: qsTr("DELETE ALL")
                enabled: !cloudPushMaps.processing && cloudPushMaps.rows > 0
                onClicked: {
                    analytics.sendScreen("cloudpush-maps-delete-all", "")
                    cloudPushMaps.deleteAll()
                }
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "cloudPushMapsCloseButton"
                text: qsTr("CLOSE")
                onClicked: mapsDialog.close()
            }
        }
    }
}
