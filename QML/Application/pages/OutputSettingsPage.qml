// The Output Settings page of a render task: the tileset's texts, the global
// zoom levels (per file on their own page), the tile background colour, the
// estimates and the output chosen when the user goes on (the output dialog
// of the store kind; a refused choice keeps the user here). Going on queues
// the task and shows the task list.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0
import "../../Common"
import "../components"

Item {
    id: outputSettingsPage
    objectName: "OutputSettingsPage"

    property QtObject tiler: window.tiler

    // The main window moves between the pages; next() queues the task.
    signal back()
    signal next()

    // Set while the output asked for on NEXT waits for the job's preparation.
    property bool askingOutput: false

    function goNext() {
        if (tiler.setOutputFile())
            askingOutput = true
    }

    Connections {
        target: outputSettingsPage.tiler
        function onOutputFileChosen(chosen) {
            if (!outputSettingsPage.askingOutput)
                return
            outputSettingsPage.askingOutput = false
            if (chosen)
                outputSettingsPage.next()
        }
    }

    // The global zoom levels and the estimates come from the job prepared
    // with what the user chose on the pages before (the estimates block asks
    // for it when the page is shown). The preparation runs off the window's
    // thread: a busy sign shows until its figures come, and NEXT asks for the
    // output once the preparation it started has come (onOutputFileChosen).

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Label { text: qsTr("Output settings"); font.pixelSize: 22 }

        GridLayout {
            columns: 2
            columnSpacing: 16

            Label { text: qsTr("Name") }
            SettingTextField {
                objectName: "tilesetNameField"
                Layout.fillWidth: true
                value: tiler.name
                onCommitted: function (text) { tiler.name = text }
            }

            Label { text: qsTr("Description") }
            TextArea {
                id: descriptionArea
                objectName: "tilesetDescriptionArea"
                Layout.fillWidth: true
                background: FieldFrame { focused: descriptionArea.activeFocus }
                // As the one-line fields: typed text stays until confirmed.
                property string value: tiler.description
                property bool edited: false
                Component.onCompleted: text = value
                onValueChanged: if (!edited) text = value
                onTextChanged: if (activeFocus && text !== value) edited = true
                onEditingFinished: {
                    if (!edited)
                        return
                    edited = false
                    tiler.description = text
                    text = value
                }
            }

            Label { text: qsTr("Attribution") }
            SettingTextField {
                objectName: "tilesetAttributionField"
                Layout.fillWidth: true
                value: tiler.attribution
                onCommitted: function (text) { tiler.attribution = text }
            }

            Label { text: qsTr("Legend") }
            SettingTextField {
                objectName: "tilesetLegendField"
                Layout.fillWidth: true
                value: tiler.legend
                onCommitted: function (text) { tiler.legend = text }
            }

            Label { text: qsTr("Zoom levels") }
            RowLayout {
                SpinBox {
                    objectName: "minGlobalZoomSpin"
                    editable: true
                    from: tiler.minTileZoom; to: tiler.maxTileZoom
                    value: tiler.minGlobalZoom
                    onValueModified: tiler.minGlobalZoom = value
                }
                SpinBox {
                    objectName: "maxGlobalZoomSpin"
                    editable: true
                    from: tiler.minTileZoom; to: tiler.maxTileZoom
                    value: tiler.maxGlobalZoom
                    onValueModified: tiler.maxGlobalZoom = value
                }
            }

            Label { text: qsTr("Background color") }
            ColorPickerButton {
                objectName: "backgroundColorButton"
                color: tiler.backgroundColor
                dialogTitle: qsTr("Select background color")
                onPicked: function (color) { outputSettingsPage.tiler.backgroundColor = color }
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

        // Estimates of the output: size, rendering time and the ground
        // resolution at the highest zoom, at the latitude of the data.
        GroupBox {
            id: estimatesBlock
            objectName: "estimatesBlock"
            Layout.fillWidth: true
            title: qsTr("Estimates")

            property QtObject estimates: window.estimates
            property string resolutionText: ""

            function sizeText(megabytes) {
                if (megabytes >= 1000)
                    return qsTr("%1 GB").arg((megabytes / 1000).toFixed(2))
                return qsTr("%1 MB").arg(megabytes.toFixed(2))
            }
            function timeText(seconds) {
                if (seconds < 60)
                    return qsTr("less than a minute")
                if (seconds < 3600)
                    return qsTr("about %1 minutes").arg(Math.round(seconds / 60))
                if (seconds < 86400)
                    return qsTr("about %1 hours").arg(Math.round(seconds / 3600))
                return qsTr("about %1 days").arg(Math.round(seconds / 86400))
            }
            function metresText(metres) {
                if (metres < 0.5)
                    return qsTr("%1 cm/px").arg((metres * 100).toFixed(2))
                return qsTr("%1 m/px").arg(metres.toFixed(2))
            }

            // Shown: the settings page has been seen, and the forecasts
            // follow the job prepared for the inputs and zooms of now.
            onVisibleChanged: {
                if (!visible || !window.hasSelectedTask)
                    return
                estimates.initState = false
                window.tiler.reInit()
            }
            Component.onCompleted: resolutionText = metresText(estimates.resolutionAtMaxZoomLatitude)

            Connections {
                target: estimatesBlock.estimates
                function onResolutionAtMaxZoomChanged() {
                    estimatesBlock.resolutionText =
                            estimatesBlock.metresText(estimatesBlock.estimates.resolutionAtMaxZoomLatitude)
                }
            }

            GridLayout {
                columns: 2
                columnSpacing: 16
                Label { text: qsTr("Size") }
                Label {
                    objectName: "estimatedSizeLabel"
                    text: estimatesBlock.sizeText(estimatesBlock.estimates.estimatedSize)
                }
                Label { text: qsTr("Rendering time") }
                Label {
                    objectName: "estimatedTimeLabel"
                    text: estimatesBlock.timeText(estimatesBlock.estimates.estimatedTime)
                }
                Label { text: qsTr("Resolution at max zoom") }
                Label {
                    objectName: "estimatedResolutionLabel"
                    text: estimatesBlock.resolutionText
                }
            }
        }

        Item { Layout.fillHeight: true }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "outputSettingsBackButton"
                text: qsTr("BACK")
                onClicked: outputSettingsPage.back()
            }
            Button {
                objectName: "zoomLevelsButton"
                text: qsTr("ZOOM LEVELS PER FILE")
                onClicked: window.showPage(WizardPage.ZoomLevelsPage)
            }
            Item { Layout.fillWidth: true }
            // The zooms and estimates of the job's preparation are on their way.
            BusyIndicator {
                objectName: "preparingIndicator"
                implicitWidth: 24
                implicitHeight: 24
                running: tiler.preparing
                visible: running
            }
            Button {
                objectName: "saveTaskButton"
                text: qsTr("SAVE TASK")
                onClicked: tiler.saveTask()
            }
            Button {
                objectName: "outputSettingsNextButton"
                text: qsTr("NEXT")
                enabled: !outputSettingsPage.askingOutput
                onClicked: outputSettingsPage.goNext()
            }
        }
    }
}
