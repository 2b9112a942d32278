// The Output Coordinates page of a render task: the tiling scheme on four
// tabs (Global, National, Pixels, Custom). Edits stay in the task's
// output-coordinates buffer until CONFIRM; CANCEL puts back what the page
// found.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0

Item {
    id: outputCoordinatesPage
    objectName: "OutputCoordinatesPage"

    property QtObject coordinates: window.outputCoordinates
    // The Global or National tab on which the current choice was made.
    property int choiceTab: -1

    // The main window goes back to the page that opened this one.
    signal done()

    onVisibleChanged: {
        if (!visible || !window.hasSelectedTask)
            return
        const tab = coordinates.preparePage()
        choiceTab = tab
        tabBar.currentIndex = tab
    }

    function complete() {
        switch (tabBar.currentIndex) {
        case OutputCoordinatesService.GlobalTab:
            return coordinates.selectedTilingPreset === TilerService.PresetGeodetic
                    || coordinates.selectedProfile === TilerService.ProfileMercator
        case OutputCoordinatesService.NationalTab:
            return coordinates.selectedTilingPreset > 1 && coordinates.selectedTilingPreset < 10
        default:
            return true
        }
    }

    function confirm() {
        const tab = tabBar.currentIndex
        if ((tab === OutputCoordinatesService.GlobalTab || tab === OutputCoordinatesService.NationalTab)
                && choiceTab !== tab) {
            error.requestShowMessage(ErrorService.MessageError,
                                     qsTr("Choose a coordinate system on this tab first."), "")
            return
        }
        if (coordinates.confirmSettings(tab))
            outputCoordinatesPage.done()
    }

    Connections {
        target: coordinates
        function onUncheckAllButtons() { outputCoordinatesPage.choiceTab = -1 }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Label { text: qsTr("Output coordinate system"); font.pixelSize: 22 }

        TabBar {
            id: tabBar
            objectName: "outputCoordinatesTabBar"
            Layout.fillWidth: true
            onCurrentIndexChanged: coordinates.prepareTab(currentIndex)
            onCurrentItemChanged: {
                if (outputCoordinatesPage.visible && currentItem)
                    analytics.sendScreen("outcoords-tab-" + currentItem.text, "")
            }
            TabButton { objectName: "outputCoordinatesGlobalTab"; text: qsTr("Global") }
            TabButton { objectName: "outputCoordinatesNationalTab"; text: qsTr("National") }
            TabButton { objectName: "outputCoordinatesPixelsTab"; text: qsTr("Pixels") }
            TabButton { objectName: "outputCoordinatesCustomTab"; text: qsTr("Custom") }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabBar.currentIndex

            // Global.
            ColumnLayout {
                RadioButton {
                    objectName: "mercatorButton"
                    text: qsTr("Web Mercator (EPSG:3857)")
                    checked: outputCoordinatesPage.choiceTab === OutputCoordinatesService.GlobalTab
                             && coordinates.selectedProfile === TilerService.ProfileMercator
                    onClicked: {
                        coordinates.selectedProfile = TilerService.ProfileMercator
                        outputCoordinatesPage.choiceTab = OutputCoordinatesService.GlobalTab
                    }
                }
                RadioButton {
                    objectName: "geodeticButton"
                    text: qsTr("Geodetic WGS 84 (EPSG:4326)")
                    checked: outputCoordinatesPage.choiceTab === OutputCoordinatesService.GlobalTab
                             && coordinates.selectedTilingPreset === TilerService.PresetGeodetic
                    onClicked: {
                        coordinates.selectedProfile = TilerService.ProfileCustom
                        coordinates.selectedTilingPreset = TilerService.PresetGeodetic
                        outputCoordinatesPage.choiceTab = OutputCoordinatesService.GlobalTab
                    }
                }
                Item { Layout.fillHeight: true }
            }

            // National grids.
            ListView {
                id: nationalList
                objectName: "nationalGridList"
                clip: true
                model: coordinates
                ScrollBar.vertical: ScrollBar {}
                delegate: Rectangle {
                    objectName: "nationalGrid" + index
                    width: nationalList.width
                    height: 56
                    color: outputCoordinatesPage.choiceTab === OutputCoordinatesService.NationalTab
                           && coordinates.selectedTilingPreset === model.preset ? "#dbe9f4" : "white"
                    border.color: "#e9ecef"
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 6
                        spacing: 10
                        // A box of its own whatever the icon's shape, so
                        // that every row's text starts at the same place.
                        Image {
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 40
                            Layout.alignment: Qt.AlignVCenter
                            fillMode: Image.PreserveAspectFit
                            source: model.iconpath
                            sourceSize.width: 40
                            sourceSize.height: 40
                        }
                        ColumnLayout {
                            objectName: "nationalGridText" + index
                            Layout.fillWidth: true
                            // Labels that fill the column let it take the
                            // row's width, so it is not centred in it.
                            Label { Layout.fillWidth: true; text: model.area; font.bold: true; textFormat: Text.PlainText }
                            Label { Layout.fillWidth: true; text: model.descriptiontext; textFormat: Text.PlainText }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            coordinates.selectedProfile = TilerService.ProfileCustom
                            coordinates.selectedTilingPreset = model.preset
                            outputCoordinatesPage.choiceTab = OutputCoordinatesService.NationalTab
                        }
                    }
                }
            }

            // Pixels.
            GridLayout {
                columns: 2
                Label { text: qsTr("Tile width") }
                SpinBox {
                    objectName: "pixelsTileWidthSpin"
                    from: 16; to: 4096; stepSize: 2; editable: true
                    value: coordinates.tileWidth
                    onValueModified: coordinates.tileWidth = value
                }
                Label { text: qsTr("Tile height") }
                SpinBox {
                    objectName: "pixelsTileHeightSpin"
                    from: 16; to: 4096; stepSize: 2; editable: true
                    value: coordinates.tileHeight
                    onValueModified: coordinates.tileHeight = value
                }
                Item { Layout.fillHeight: true }
            }

            // Custom grid.
            GridLayout {
                columns: 2
                columnSpacing: 12

                Label { text: qsTr("Coordinate system") }
                RowLayout {
                    Label {
                        objectName: "customEpsgLabel"
                        textFormat: Text.PlainText
                        text: coordinates.tilingEpsg
                    }
                    ComboBox {
                        objectName: "customSystemCombo"
                        model: [qsTr("Choose..."), qsTr("From input"), qsTr("WGS 84"), qsTr("Web Mercator"),
                                qsTr("Load from file...")]
                        onActivated: function (index) {
                            if (index === 1)
                                coordinates.tilingWkt = coordinates.wktFromInput
                            else if (index === 2)
                                coordinates.tilingWkt = srs.wktFromDatabase(SRSService.EPSG, "4326")
                            else if (index === 3)
                                coordinates.tilingWkt = srs.wktFromDatabase(SRSService.EPSG, "3857")
                            else if (index === 4)
                                coordinates.openDialogSupportiveFiles()
                            currentIndex = 0
                        }
                    }
                    Button {
                        objectName: "customSystemDetailsButton"
                        text: qsTr("DETAILS")
                        onClicked: {
                            coordinates.prepareWktDetails()
                            detailsDialog.details = [coordinates.wktCode, coordinates.wktName,
                                                     coordinates.wktDatum, coordinates.wktToWgs84]
                            detailsDialog.open()
                        }
                    }
                }

                Label { text: qsTr("Tiling box") }
                TextField {
                    objectName: "customBoxField"
                    Layout.fillWidth: true
                    text: coordinates.tilingBox
                    onEditingFinished: coordinates.tilingBox = text
                }

                Label { text: qsTr("Resolution") }
                RowLayout {
                    ComboBox {
                        objectName: "customResolutionTypeCombo"
                        model: [qsTr("Exact"), qsTr("From output"), qsTr("From input")]
                        currentIndex: coordinates.resolutionType
                        onActivated: function (index) { coordinates.resolutionType = index }
                    }
                    Label { text: qsTr("at zoom") }
                    SpinBox {
                        objectName: "customResolutionZoomSpin"
                        editable: true
                        enabled: coordinates.resolutionType === OutputCoordinatesService.ResolutionExact
                        from: 0; to: 27
                        value: coordinates.resolutionZoomLevel
                        onValueModified: coordinates.resolutionZoomLevel = value
                    }
                    TextField {
                        objectName: "customResolutionField"
                        enabled: coordinates.resolutionType === OutputCoordinatesService.ResolutionExact
                        text: coordinates.resolutionValue.trim()
                        onEditingFinished: if (text !== coordinates.resolutionValue.trim())
                                               coordinates.resolutionValue = text
                    }
                }

                Label { text: qsTr("Centred grid") }
                CheckBox {
                    objectName: "customCenteredCheckBox"
                    checked: coordinates.centered
                    onToggled: coordinates.centered = checked
                }

                Label { text: qsTr("Tile size") }
                RowLayout {
                    SpinBox {
                        objectName: "customTileWidthSpin"
                        from: 16; to: 4096; stepSize: 2; editable: true
                        value: coordinates.tileWidth
                        onValueModified: coordinates.tileWidth = value
                    }
                    SpinBox {
                        objectName: "customTileHeightSpin"
                        from: 16; to: 4096; stepSize: 2; editable: true
                        value: coordinates.tileHeight
                        onValueModified: coordinates.tileHeight = value
                    }
                }
                Item { Layout.fillHeight: true }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: "outputCoordinatesCancelButton"
                text: qsTr("CANCEL")
                onClicked: {
                    coordinates.cancelSettings()
                    outputCoordinatesPage.done()
                }
            }
            Button {
                objectName: "outputCoordinatesConfirmButton"
                text: qsTr("CONFIRM")
                enabled: outputCoordinatesPage.complete()
                onClicked: outputCoordinatesPage.confirm()
            }
        }
    }

    // The details of the Custom tab's coordinate system.
    Dialog {
        id: detailsDialog
        objectName: "coordinateSystemDetailsDialog"
        onOpened: analytics.sendScreen("dialog-coordinate-system-details")
        anchors.centerIn: parent
        modal: true
        standardButtons: Dialog.Close
        title: qsTr("Coordinate system")
        // Code, name, datum and TOWGS84 parameters, read when opened.
        property var details: ["", "", "", ""]
        GridLayout {
            columns: 2
            Repeater {
                model: [qsTr("Code"), qsTr("Name"), qsTr("Datum"), qsTr("To WGS 84")]
                Label { text: modelData; Layout.row: index; Layout.column: 0 }
            }
            Repeater {
                model: detailsDialog.details
                Label {
                    objectName: "coordinateSystemDetail" + index
                    text: modelData
                    textFormat: Text.PlainText
                    Layout.row: index
                    Layout.column: 1
                }
            }
        }
    }
}
