// The Output Settings page of a render task: the tileset's texts, the global
// zoom levels and the output chosen when the user goes on (the output dialog
// of the store kind; a refused choice keeps the user here).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0

Item {
    id: outputSettingsPage
    objectName: "outputSettingsPage"

    property QtObject tiler: window.tiler

    signal back()
    signal next()

    // The global zoom levels come from the job prepared with what the user
    // chose on the pages before.
    onVisibleChanged: if (visible) tiler.reInit()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Label { text: qsTr("Output settings"); font.pixelSize: 22 }

        GridLayout {
            columns: 2
            columnSpacing: 16

            Label { text: qsTr("Name") }
            TextField {
                objectName: "tilesetNameField"
                Layout.fillWidth: true
                text: tiler.name
                onEditingFinished: tiler.name = text
            }

            Label { text: qsTr("Description") }
            TextArea {
                objectName: "tilesetDescriptionArea"
                Layout.fillWidth: true
                text: tiler.description
                onEditingFinished: tiler.description = text
            }

            Label { text: qsTr("Attribution") }
            TextField {
                objectName: "tilesetAttributionField"
                Layout.fillWidth: true
                text: tiler.attribution
                onEditingFinished: tiler.attribution = text
            }

            Label { text: qsTr("Legend") }
            TextField {
                objectName: "tilesetLegendField"
                Layout.fillWidth: true
                text: tiler.legend
                onEditingFinished: tiler.legend = text
            }

            Label { text: qsTr("Zoom levels") }
            RowLayout {
                SpinBox {
                    objectName: "minGlobalZoomSpin"
                    from: tiler.minTileZoom; to: tiler.maxTileZoom
                    value: tiler.minGlobalZoom
                    onValueModified: tiler.minGlobalZoom = value
                }
                SpinBox {
                    objectName: "maxGlobalZoomSpin"
                    from: tiler.minTileZoom; to: tiler.maxTileZoom
                    value: tiler.maxGlobalZoom
                    onValueModified: tiler.maxGlobalZoom = value
                }
            }

            Label { text: qsTr("Output") }
            Label {
                objectName: "outputPathLabel"
                Layout.fillWidth: true
                elide: Text.ElideMiddle
                textFormat: Text.PlainText
                text: tiler.output
            }
        }

        Item { Layout.fillHeight: true }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: "saveTaskButton"
                text: qsTr("SAVE TASK")
                onClicked: tiler.saveTask()
            }
            Button {
                objectName: "outputSettingsBackButton"
                text: qsTr("BACK")
                onClicked: outputSettingsPage.back()
            }
            Button {
                objectName: "outputSettingsNextButton"
                text: qsTr("NEXT")
                onClicked: {
                    if (tiler.setOutputFile())
                        outputSettingsPage.next()
                }
            }
        }
    }
}
