// The File based zooms page of a render task: the inputs in drawing order
// (top first), tabs over runs of zoom levels with the same inputs, the
// selected inputs' min and max zoom and their moves up and down.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0

Item {
    id: zoomLevelsPage
    objectName: "ZoomLevelsPage"

    property QtObject zoom: window.zoom
    property QtObject sources: window.sources
    readonly property int rowMargin: 8
    readonly property int columnSpacing: 8

    // The main window goes back to the page that opened this one.
    signal back()

    // Leaving checks that every input is placed on the earth, unless the
    // tiles are cut in the raster's own pixels.
    function leave() {
        if (window.tiler.profile !== TilerService.ProfileRaster && !sources.checkMissingGeoinformation())
            return
        zoomLevelsPage.back()
    }

    // The model the list shows: the task's, once the page has laid out the
    // drawing order of the task's inputs as it shows. Until then the model
    // of a task with inputs (one taken back with Edit task) counts rows that
    // hold no input yet, so the list reads nothing while the page is hidden.
    property QtObject listedZoom: null

    function prepare() {
        listedZoom = null
        if (!visible || !window.hasSelectedTask)
            return
        sources.prepareVisibilityTable()
        zoom.regenerateTable()
        zoom.createZoomGroups()
        listedZoom = zoom
    }

    onZoomChanged: prepare()
    onVisibleChanged: {
        prepare()
        if (!visible && window.hasSelectedTask) {
            zoom.unselectAll()
            zoom.currentTab = 0
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Label { text: qsTr("Zoom levels per file"); font.pixelSize: 22 }

        TabBar {
            id: tabBar
            objectName: "zoomTabBar"
            Layout.fillWidth: true
            currentIndex: zoom.currentTab
            Repeater {
                model: zoom.tabs
                TabButton {
                    objectName: "zoomTab" + index
                    text: modelData
                    width: implicitWidth
                    onClicked: {
                        analytics.sendScreen("zoom-levels-tab-" + text)
                        if (zoom.unselectOnTabChange)
                            zoom.unselectAll()
                        zoom.currentTab = index
                        if (zoom.unselectOnTabChange)
                            zoom.regenerateTable()
                    }
                }
            }
            Connections {
                target: zoom
                function onCurrentTabChanged() {
                    if (zoom.currentTab >= 0)
                        tabBar.currentIndex = zoom.currentTab
                }
            }
        }

        // The headers sit over the rows' columns: the same margin, spacing
        // and widths.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: zoomLevelsPage.rowMargin
            spacing: zoomLevelsPage.columnSpacing
            Repeater {
                model: 4
                Label {
                    objectName: "zoomHeader" + index
                    Layout.preferredWidth: index === 1 ? 300 : 90
                    text: zoom.headerData(index, Qt.Horizontal)
                    font.bold: true
                }
            }
            // The columns keep their widths; the rest of the row is empty.
            Item { Layout.fillWidth: true }
        }

        ListView {
            id: zoomList
            objectName: "zoomList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: zoomLevelsPage.listedZoom
            ScrollBar.vertical: ScrollBar {}

            delegate: Rectangle {
                objectName: "zoomRow" + index
                width: zoomList.width
                height: 36
                color: model.selected ? "#dbe9f4" : "white"
                border.color: "#e9ecef"

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: zoomLevelsPage.rowMargin
                    spacing: zoomLevelsPage.columnSpacing
                    Label { objectName: "zoomRowOrder" + index; Layout.preferredWidth: 90; text: model.order }
                    Label {
                        objectName: "zoomRowFilename" + index
                        Layout.preferredWidth: 300
                        elide: Text.ElideMiddle
                        textFormat: Text.PlainText
                        text: model.filename
                    }
                    Label { objectName: "zoomRowMinZoom" + index; Layout.preferredWidth: 90; text: model.minzoom }
                    Label { objectName: "zoomRowMaxZoom" + index; Layout.preferredWidth: 90; text: model.maxzoom }
                    Item { Layout.fillWidth: true }
                }

                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onEntered: model.hovered = true
                    onClicked: function (mouse) {
                        if (mouse.modifiers & Qt.ControlModifier)
                            model.add = !model.selected
                        else
                            model.selected = true
                    }
                    onPressAndHold: model.presshold = true
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Button {
                objectName: "zoomUpButton"
                text: qsTr("UP")
                enabled: sources.rows > 1 && zoom.selected !== null && zoom.lowestSelectionIndex > 0
                onClicked: zoom.moveUp()
            }
            Button {
                objectName: "zoomDownButton"
                text: qsTr("DOWN")
                enabled: sources.rows > 1 && zoom.selected !== null
                         && zoom.highestSelectionIndex < sources.rows - 1
                onClicked: zoom.moveDown()
            }

            Label { text: qsTr("Min zoom") }
            SpinBox {
                objectName: "zoomMinSpin"
                editable: true
                enabled: zoom.selected !== null
                from: 0; to: 27
                value: zoom.minZoom
                onValueModified: zoom.minZoom = value
            }
            Label { text: qsTr("Max zoom") }
            SpinBox {
                objectName: "zoomMaxSpin"
                editable: true
                enabled: zoom.selected !== null
                from: 0; to: 27
                value: zoom.maxZoom
                onValueModified: zoom.maxZoom = value
            }

            Item { Layout.fillWidth: true }

            Button {
                objectName: "zoomLevelsBackButton"
                text: qsTr("BACK")
                onClicked: zoomLevelsPage.leave()
            }
        }

        Connections {
            target: zoom
            function onMinZoomChanged() { zoom.updateRows() }
            function onMaxZoomChanged() { zoom.updateRows() }
        }
    }
}
