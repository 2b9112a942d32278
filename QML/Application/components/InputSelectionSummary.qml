// What the selected inputs have in common, with the choices that restore
// what the files carry and open the editors of the selection.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Pane {
    id: summary
    objectName: "inputSummary"

    property QtObject sources

    signal editCoordinates()
    signal editGeolocation()
    signal editTransparency()

    // One line of the summary: its value, a restore choice shown when the
    // files carry something else, and an edit choice.
    component SummaryRow: RowLayout {
        property alias label: name.text
        property alias value: value.text
        property string name: ""
        property string embedded: ""
        property bool editable: true
        signal restore()
        signal edit()
        Layout.fillWidth: true
        Label { id: name; Layout.preferredWidth: 110; color: "#457b9d" }
        Label {
            id: value
            objectName: parent.name + "Value"
            Layout.fillWidth: true
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Button {
            objectName: parent.name + "RestoreButton"
            text: qsTr("RESTORE")
            flat: true
            visible: parent.embedded !== "" && parent.embedded !== "Select a file"
                     && parent.embedded !== "Multiple values" && parent.embedded !== value.text
            onClicked: parent.restore()
        }
        Button {
            objectName: parent.name + "EditButton"
            text: qsTr("EDIT")
            flat: true
            visible: parent.editable
            enabled: sources.numSelected > 0
            onClicked: parent.edit()
        }
    }

    // The values and what the files carry are read again on every change of
    // the selection or of the values shown: a new selection announces only
    // some of them.
    property int revision: 0

    // What the selected files carry, read through `reader`; nothing while no
    // task is being edited (the placeholder list has no such reader).
    function carried(reader, revision) {
        return typeof sources[reader] === "function" ? sources[reader]() : ""
    }
    Connections {
        target: sources
        function onSelectionChangeCompleted() { summary.revision++ }
        function onGeolocationToDisplayChanged() { summary.revision++ }
        function onCoordinatesToDisplayChanged() { summary.revision++ }
        function onTransparencyToDisplayChanged() { summary.revision++ }
        function onBandsToDisplayChanged() { summary.revision++ }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 6

        Label { text: qsTr("Selected files"); font.pixelSize: 18; color: "#1d3557" }
        SummaryRow {
            name: "coordinates"
            label: qsTr("Coordinates")
            value: summary.revision >= 0 ? sources.coordinatesToDisplay : ""
            embedded: summary.carried("embeddedCoordinatesToDisplay", summary.revision)
            onRestore: sources.setEmbeddedCoordinatesOnSelected()
            onEdit: summary.editCoordinates()
        }
        SummaryRow {
            name: "geolocation"
            label: qsTr("Geolocation")
            value: summary.revision >= 0 ? sources.geolocationToDisplay : ""
            embedded: summary.carried("embeddedGeolocationToDisplay", summary.revision)
            onRestore: sources.setEmbeddedGeolocationOnSelected()
            onEdit: summary.editGeolocation()
        }
        SummaryRow {
            name: "transparency"
            label: qsTr("Transparency")
            value: summary.revision >= 0 ? sources.transparencyToDisplay : ""
            embedded: summary.carried("embeddedTransparencyToDisplay", summary.revision)
            onRestore: sources.setEmbeddedTransparencyOnSelected()
            onEdit: summary.editTransparency()
        }
        SummaryRow {
            name: "bands"
            label: qsTr("Bands")
            value: summary.revision >= 0 ? sources.bandsToDisplay : ""
            embedded: summary.carried("embeddedBandsToDisplay", summary.revision)
            onRestore: sources.setEmbeddedBandsOnSelected()
            onEdit: summary.editTransparency()
        }
        SummaryRow {
            name: "size"
            label: qsTr("Size")
            value: sources.humanFilesize
            editable: false
        }
        SummaryRow {
            name: "pixels"
            label: qsTr("Pixels")
            value: sources.selectedPixelSize
            editable: false
        }
        SummaryRow {
            name: "layers"
            label: qsTr("Layers")
            value: sources.totalLayers
            editable: false
            visible: sources.totalLayers !== ""
        }
        SummaryRow {
            name: "features"
            label: qsTr("Features")
            value: sources.totalFeatures
            editable: false
            visible: sources.totalFeatures !== ""
        }
        Item { Layout.fillHeight: true }
    }
}
