// The Merge Input page: the tile sets to merge, in merge order (row 0 is
// merged first), with their selection, search, order and removal. Going on
// checks the zoom order first.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0

Item {
    id: mergeInputPage
    objectName: "MergeInputPage"

    property QtObject merger: window.merger
    property QtObject searchMerge: window.searchMerge
    property QtObject shown: searchMerge.active ? searchMerge : merger

    signal next()

    Connections {
        target: mergeInputPage.merger
        function onRemovedAllSources() { searchField.text = "" }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        Label { text: qsTr("Tilesets to merge"); font.pixelSize: 22 }

        RowLayout {
            Button {
                objectName: "addTilesetButton"
                text: qsTr("ADD TILESETS")
                enabled: !loading.isLoading
                onClicked: merger.openAddDialog()
            }
            Button {
                objectName: "selectAllTilesetsButton"
                text: qsTr("SELECT ALL")
                enabled: shown.rows > 0
                onClicked: merger.selectAll()
            }
            Button {
                objectName: "removeSelectedTilesetsButton"
                text: qsTr("REMOVE SELECTED")
                enabled: merger.hasSelected
                onClicked: merger.removeSelected()
            }
            Button {
                objectName: "removeAllTilesetsButton"
                text: qsTr("REMOVE ALL")
                enabled: merger.rows > 0
                onClicked: merger.removeAllSources()
            }
            TextField {
                id: searchField
                objectName: "mergeSearchField"
                Layout.fillWidth: true
                placeholderText: qsTr("Search by name or format")
                onAccepted: text.length > 0 ? searchMerge.startSearch(text) : searchMerge.cancelSearch()
            }
            Button {
                objectName: "mergeSearchCancelButton"
                text: qsTr("CLEAR")
                visible: searchMerge.active
                onClicked: {
                    searchField.text = ""
                    searchMerge.cancelSearch()
                }
            }
        }

        Label {
            objectName: "mergeLiveBoundsLabel"
            text: merger.liveBounds
            visible: text.length > 0
            color: "#457b9d"
        }

        ListView {
            id: tilesetList
            objectName: "tilesetList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: mergeInputPage.shown
            delegate: RowLayout {
                width: tilesetList.width
                required property int index
                required property string display
                required property bool selected
                required property var format
                required property var size
                required property var zooms
                required property var moveUp
                required property var moveDown
                CheckBox {
                    objectName: "tilesetCheck" + index
                    checked: selected
                    onClicked: mergeInputPage.shown.setData(mergeInputPage.shown.index(index, 0), checked, 257)
                }
                Label { text: display; textFormat: Text.PlainText; Layout.fillWidth: true }
                Label { text: format === undefined ? "" : format }
                Label { text: size === undefined ? "" : size }
                Label { text: zooms === undefined ? "" : zooms }
                Button {
                    objectName: "tilesetUpButton" + index
                    text: "\u25B2"
                    visible: !searchMerge.active
                    enabled: moveUp === true
                    onClicked: merger.setData(merger.index(index, 0), true, 263)
                }
                Button {
                    objectName: "tilesetDownButton" + index
                    text: "\u25BC"
                    visible: !searchMerge.active
                    enabled: moveDown === true
                    onClicked: merger.setData(merger.index(index, 0), true, 264)
                }
            }
        }

        RowLayout {
            Item { Layout.fillWidth: true }
            Button {
                objectName: "mergeInputBackButton"
                text: qsTr("BACK")
                onClicked: window.leaveTask()
            }
            Button {
                objectName: "mergeInputNextButton"
                text: qsTr("NEXT")
                enabled: merger.rows > 0 && !loading.isLoading
                onClicked: {
                    if (merger.checkCanMerge())
                        mergeInputPage.next()
                }
            }
        }
    }
}
