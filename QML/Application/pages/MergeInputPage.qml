// The Merge Input page: the tile sets to merge, in merge order (row 0 is
// merged first), with their selection (a click selects one row, Control+click
// adds or takes away one), search, order and removal, and the map of the
// chosen ones. Tile sets come from the add dialog or a drop on the page.
// Back leaves the task after a question; going on checks the zoom order.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0
import "../components"

Item {
    id: mergeInputPage
    objectName: "MergeInputPage"

    property QtObject merger: window.merger
    property QtObject searchMerge: window.searchMerge
    property QtObject shown: searchMerge.active ? searchMerge : merger

    signal next()

    property ViewerSource previewSource: null

    function updatePreview() {
        let chosen = null
        for (let row = 0; row < merger.rows && chosen === null; ++row) {
            if (merger.data(merger.index(row, 0), 256) === true)
                chosen = merger.getSource(row)
        }
        previewSource = chosen !== null ? chosen : merger.rows > 0 ? merger.getSource(0) : null
    }

    onMergerChanged: updatePreview()

    Connections {
        target: mergeInputPage.merger
        function onRemovedAllSources() { searchField.text = "" }
        function onRowsChanged() { mergeInputPage.updatePreview() }
        function onHasSelectedChanged() { mergeInputPage.updatePreview() }
    }

    DropArea {
        objectName: "mergeDropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: function (drop) {
            if (drop.hasUrls && !loading.isLoading) {
                analytics.sendScreen("add-file-drop-merge")
                mergeInputPage.merger.parseAndStart(drop.urls)
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "addTilesetButton"
                text: qsTr("ADD TILESETS")
                highlighted: true
                enabled: !loading.isLoading
                onClicked: { analytics.sendScreen("add-file-button-merge"); mergeInputPage.merger.openAddDialog() }
            }
            Button {
                objectName: "selectAllTilesetsButton"
                text: qsTr("SELECT ALL")
                enabled: mergeInputPage.shown.rows > 0
                onClicked: mergeInputPage.merger.selectAll()
            }
            Button {
                objectName: "removeSelectedTilesetsButton"
                text: qsTr("REMOVE SELECTED")
                enabled: mergeInputPage.merger.hasSelected && !loading.isLoading
                onClicked: mergeInputPage.merger.removeSelected()
            }
            Button {
                objectName: "removeAllTilesetsButton"
                text: qsTr("REMOVE ALL")
                enabled: mergeInputPage.merger.rows > 0 && !loading.isLoading
                onClicked: mergeInputPage.merger.removeAllSources()
            }
            TextField {
                id: searchField
                objectName: "mergeSearchField"
                Layout.fillWidth: true
                placeholderText: qsTr("Search by name or format")
                onAccepted: text.length > 0 ? mergeInputPage.searchMerge.startSearch(text)
                                            : mergeInputPage.searchMerge.cancelSearch()
            }
            Button {
                objectName: "mergeSearchCancelButton"
                text: qsTr("CLEAR")
                visible: mergeInputPage.searchMerge.active
                onClicked: {
                    searchField.text = ""
                    mergeInputPage.searchMerge.cancelSearch()
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 12

            ListView {
                id: tilesetList
                objectName: "tilesetList"
                Layout.preferredWidth: 480
                Layout.fillHeight: true
                clip: true
                model: mergeInputPage.shown
                ScrollBar.vertical: ScrollBar {}
                delegate: Rectangle {
                    id: tilesetRow
                    objectName: "tilesetRow" + index
                    width: tilesetList.width
                    height: 44
                    color: model.selected === true ? "#d8e6f3" : model.hovered === true ? "#eef3f8" : "transparent"
                    // A click selects this row alone, Control+click adds it or takes it away.
                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                        onContainsMouseChanged: model.hovered = containsMouse
                        onClicked: function (mouse) {
                            if (mouse.modifiers & Qt.ControlModifier)
                                model.add = true
                            else
                                model.selected = true
                        }
                    }
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        spacing: 8
                        Label {
                            text: model.display
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            Layout.fillWidth: true
                        }
                        Label { text: model.format !== undefined ? model.format : "" }
                        Label { text: model.size !== undefined ? model.size : "" }
                        Label { text: model.zooms !== undefined ? model.zooms : "" }
                        Button {
                            objectName: "tilesetUpButton" + index
                            text: "\u25B2"
                            flat: true
                            visible: !mergeInputPage.searchMerge.active
                            enabled: model.moveUp === true
                            onClicked: model.moveUp = true
                        }
                        Button {
                            objectName: "tilesetDownButton" + index
                            text: "\u25BC"
                            flat: true
                            visible: !mergeInputPage.searchMerge.active
                            enabled: model.moveDown === true
                            onClicked: model.moveDown = true
                        }
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: 0
                Layout.preferredWidth: 0
                // The map of the first selected tile set, or of the first one.
                Loader {
                    objectName: "mergeInputMapLoader"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    active: window.currentPage === WizardPage.MergeInputPage
                    sourceComponent: MapComponent {
                        objectName: "mergeInputMap"
                        vsrc: mergeInputPage.previewSource
                    }
                }
                Label {
                    objectName: "mergeLiveBoundsLabel"
                    Layout.fillWidth: true
                    text: mergeInputPage.merger.liveBounds
                    visible: text.length > 0
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "mergeInputBackButton"
                text: qsTr("BACK")
                enabled: !loading.isLoading
                onClicked: window.leaveTask()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "mergeInputNextButton"
                text: qsTr("NEXT")
                highlighted: true
                enabled: mergeInputPage.merger.rows > 0 && !loading.isLoading
                onClicked: {
                    if (mergeInputPage.merger.checkCanMerge())
                        mergeInputPage.next()
                }
            }
        }
    }
}
