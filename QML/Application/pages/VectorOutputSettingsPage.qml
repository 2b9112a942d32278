// The Vector Output Settings page of a vector task: the store, the vector
// tile compression and size, and the tile set's metadata table. Going on
// needs a layer with an attribute, then chooses the output and queues the
// task. Plain controls bound to the task's services.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0
import "../components"

Item {
    id: vectorSettingsPage
    objectName: "VectorOutputSettingsPage"

    property QtObject tiler: window.tiler
    property QtObject tilerVector: window.tilerVector
    property QtObject metadata: window.metadata

    signal back()
    signal next()

    // Set while the output asked for on NEXT waits for the job's preparation.
    property bool askingOutput: false

    Connections {
        target: vectorSettingsPage.tiler
        function onOutputFileChosen(chosen) {
            if (!vectorSettingsPage.askingOutput)
                return
            vectorSettingsPage.askingOutput = false
            if (chosen)
                vectorSettingsPage.next()
        }
    }

    onVisibleChanged: {
        if (!visible)
            return
        tiler.reInit()
        metadata.resetModel()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Label { text: qsTr("Vector output settings"); font.pixelSize: 22 }

        GridLayout {
            columns: 2
            columnSpacing: 16

            Label { text: qsTr("Store") }
            ComboBox {
                objectName: "vectorStoreTypeCombo"
                // The stores vector tiles go into, by their store kind.
                textRole: "text"
                valueRole: "value"
                model: [{text: qsTr("MBTiles"), value: TilerService.StoreMBTiles},
                        {text: qsTr("GeoPackage"), value: TilerService.StoreGeopackage},
                        {text: qsTr("Folder"), value: TilerService.StoreFolder},
                        {text: qsTr("SQLite"), value: TilerService.StoreSqlite}]
                currentIndex: indexOfValue(vectorSettingsPage.tiler.storeType)
                onActivated: vectorSettingsPage.tiler.storeType = currentValue
            }

            Label { text: qsTr("Compression") }
            ComboBox {
                objectName: "vectorCompressionCombo"
                model: [qsTr("No compression"), qsTr("GZIP")]
                currentIndex: vectorSettingsPage.tilerVector.compression ? 1 : 0
                onActivated: function (index) { vectorSettingsPage.tilerVector.compression = index === 1 }
            }

            Label { text: qsTr("Tile size") }
            SpinBox {
                objectName: "vectorTileSizeSpin"
                from: 512; to: 16384; stepSize: 512
                editable: true
                value: vectorSettingsPage.tilerVector.tileSize
                textFromValue: function (value) { return value.toString() }
                valueFromText: function (text) { return parseInt(text) }
                onValueModified: vectorSettingsPage.tilerVector.tileSize = value
            }
        }

        Label { text: qsTr("Metadata") }
        ListView {
            objectName: "metadataList"
            Layout.fillWidth: true
            Layout.preferredHeight: 220
            clip: true
            model: vectorSettingsPage.metadata
            delegate: RowLayout {
                width: ListView.view.width
                Label { text: model.display; Layout.preferredWidth: 120 }
                SettingTextField {
                    objectName: "metadataField" + model.display
                    Layout.fillWidth: true
                    readOnly: !model.editable
                    value: model.value
                    onCommitted: function (text) { if (model.editable) model.value = text }
                }
            }
        }

        Item { Layout.fillHeight: true }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            // The layers and figures of the job's preparation are on their way.
            BusyIndicator {
                objectName: "preparingIndicator"
                implicitWidth: 24
                implicitHeight: 24
                running: vectorSettingsPage.tiler.preparing
                visible: running
            }
            Button {
                objectName: "vectorSettingsBackButton"
                text: qsTr("BACK")
                onClicked: vectorSettingsPage.back()
            }
            Button {
                objectName: "vectorSettingsNextButton"
                text: qsTr("NEXT")
                // The layers the preparation gives the source layers come first.
                enabled: !vectorSettingsPage.askingOutput && !vectorSettingsPage.tiler.preparing
                onClicked: {
                    if (window.outputLayers.isEmpty()) {
                        error.requestShowMessage(ErrorService.MessageWarning,
                                                 qsTr("Please, create at least 1 output layer with at least 1 attribute."),
                                                 qsTr("No output layers created"))
                        return
                    }
                    if (vectorSettingsPage.tiler.setOutputFile())
                        vectorSettingsPage.askingOutput = true
                }
            }
        }
    }
}
