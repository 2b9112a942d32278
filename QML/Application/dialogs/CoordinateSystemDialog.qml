// The coordinate-system dialog of one input: the source's definition as
// text (any text the coordinate-system reader understands), or a search of
// the online coordinate-system catalogue shown as a tree of hits and their
// transformations. Typed text goes to Source.setWKT; a chosen hit, which
// comes from outside, to Source.setWKTDefinition (a definition only). A
// typed definition applies to every selected input, except in the guided
// step after a file was added, which ends when the dialog closes.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQml.Models
import Velmora 1.0
import "../components"

Dialog {
    id: dialog
    objectName: "coordinateSystemDialog"
    title: qsTr("Coordinate system")
    modal: true
    onOpened: analytics.sendScreen("dialog-coordinate-system")
    width: 780
    height: 560
    anchors.centerIn: Overlay.overlay
    padding: 12

    // The input whose coordinate system is edited.
    property QtObject source: null
    property QtObject sources: null
    property bool guided: false
    property bool searchMode: false
    // The WKT of the chosen hit (empty: none, or one that does not read).
    property string selectedWkt: ""
    // The model index and the row item of the current search row, if any.
    property var currentIndex: null
    property Item currentRow: null
    // Pause after the last key before a search starts.
    property int typingPause: 600

    // The coordinate system was applied to the source.
    signal applied()

    // The guided step after a file was added: closing the dialog ends it.
    function openGuided(input) {
        openFor(input)
        guided = true
    }

    function openFor(input) {
        source = input
        guided = false
        definitionText.text = input ? input.wkt : ""
        searchField.text = ""
        forgetCurrentRow()
        setSearchMode(false)
        open()
    }

    function setSearchMode(on) {
        if (on && !searchMode)
            crsdex.clearResults()
        searchMode = on
        modeBar.currentIndex = on ? 1 : 0
    }

    // "4326" or "EPSG:4326" gives "4326"; anything else "".
    function epsgCodeOf(text) {
        const match = /^\s*(?:EPSG\s*:\s*)?(\d+)\s*$/i.exec(text)
        return match ? match[1] : ""
    }

    function startSearch(text) {
        pause.stop()
        forgetCurrentRow()
        crsdex.clearResults()
        const code = epsgCodeOf(text)
        if (code !== "") {
            const wkt = crsdex.wktFromEPSG(code)
            if (wkt !== "") {
                crsdex.setNote(qsTr("EPSG:%1 from the local database").arg(code))
                selectedWkt = wkt
                return
            }
        }
        crsdex.search(text.trim())
    }

    function chooseRow(index, item) {
        currentIndex = index
        currentRow = item
        crsdex.singleClicked(index)
    }

    function activateRow(index, item) {
        if (crsdex.hasChildren(index))
            return
        currentIndex = index
        currentRow = item
        crsdex.doubleClicked(index)
    }

    function forgetCurrentRow() {
        selectedWkt = ""
        currentIndex = null
        currentRow = null
    }

    function apply() {
        if (!source) {
            close()
            return
        }
        let accepted = false
        if (searchMode) {
            if (currentIndex)
                crsdex.singleClicked(currentIndex)
            if (selectedWkt === "")
                return
            accepted = source.setWKTDefinition(selectedWkt)
        } else if (guided || !sources) {
            accepted = source.setWKT(definitionText.text)
        } else {
            accepted = sources.setWktOnSelected(definitionText.text)
        }
        if (accepted) {
            applied()
            close()
        }
    }

    onClosed: {
        if (!guided)
            return
        guided = false
        if (sources)
            sources.setLoadingSrcGeoData(false)
    }

    Connections {
        target: crsdex
        // Indexes do not outlive the rows they point at.
        function onModelAboutToBeReset() { dialog.forgetCurrentRow() }
        function onRowsAboutToBeRemoved() { dialog.forgetCurrentRow() }
        function onResultSelected(wkt) {
            if (dialog.visible && dialog.searchMode)
                dialog.selectedWkt = wkt
        }
        function onSetClicked() {
            if (dialog.visible && dialog.searchMode)
                dialog.apply()
        }
    }

    Timer {
        id: pause
        interval: dialog.typingPause
        onTriggered: dialog.startSearch(searchField.text)
    }

    contentItem: ColumnLayout {
        spacing: 8

        TabBar {
            id: modeBar
            Layout.fillWidth: true
            onCurrentItemChanged: if (dialog.opened && currentItem) analytics.sendScreen("coordinate-system-tab-" + currentItem.text)
            TabButton {
                objectName: "crsDefinitionTab"
                text: qsTr("Definition")
                onClicked: dialog.setSearchMode(false)
            }
            TabButton {
                objectName: "crsSearchTab"
                text: qsTr("Search online")
                onClicked: dialog.setSearchMode(true)
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: dialog.searchMode ? 1 : 0

            ColumnLayout {
                spacing: 8
                Label {
                    text: dialog.source ? dialog.source.epsg : ""
                    textFormat: Text.PlainText
                }
                ScrollView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    TextArea {
                        id: definitionText
                        objectName: "crsDefinitionText"
                        placeholderText: qsTr("EPSG code, WKT or PROJ definition")
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.WrapAnywhere
                        selectByMouse: true
                    }
                }
                RowLayout {
                    Button {
                        objectName: "crsWgs84Button"
                        text: qsTr("WGS 84")
                        onClicked: { analytics.sendScreen("input-coordinates-4326"); definitionText.text = srs.wktFromDatabase(SRSService.EPSG, "4326") }
                    }
                    Button {
                        objectName: "crsWebMercatorButton"
                        text: qsTr("Web Mercator")
                        onClicked: { analytics.sendScreen("input-coordinates-3857"); definitionText.text = srs.wktFromDatabase(SRSService.EPSG, "3857") }
                    }
                }
            }

            ColumnLayout {
                spacing: 6
                TextField {
                    id: searchField
                    objectName: "crsSearchField"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Code, name or country")
                    selectByMouse: true
                    onTextChanged: if (dialog.searchMode) pause.restart()
                    onAccepted: dialog.startSearch(text)
                }
                Label {
                    objectName: "crsSearchNote"
                    Layout.fillWidth: true
                    text: crsdex.note
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
                RowLayout {
                    Layout.fillWidth: true
                    Repeater {
                        model: 4
                        Label {
                            Layout.preferredWidth: [90, 300, 240, 90][index]
                            text: crsdex.headerData(index, Qt.Horizontal)
                            font.bold: true
                        }
                    }
                }
                ListView {
                    id: results
                    objectName: "crsSearchResults"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: DelegateModel {
                        id: topRows
                        model: crsdex
                        delegate: ColumnLayout {
                            id: system
                            width: results.width
                            spacing: 0
                            property bool expanded: false
                            readonly property var rowIndex: topRows.modelIndex(index)
                            CrsSearchRow {
                                id: systemRow
                                Layout.fillWidth: true
                                rowCode: model.code
                                rowName: model.name
                                rowArea: model.area
                                rowAccuracy: model.accuracy
                                expandable: crsdex.hasChildren(system.rowIndex)
                                expanded: system.expanded
                                current: dialog.currentRow === systemRow
                                onToggled: system.expanded = !system.expanded
                                onChosen: dialog.chooseRow(system.rowIndex, systemRow)
                                onActivated: dialog.activateRow(system.rowIndex, systemRow)
                            }
                            Repeater {
                                model: DelegateModel {
                                    id: transformations
                                    model: system.expanded ? crsdex : null
                                    rootIndex: system.rowIndex
                                    delegate: CrsSearchRow {
                                        id: transformation
                                        Layout.fillWidth: true
                                        depth: 1
                                        rowCode: model.code
                                        rowName: model.name
                                        rowArea: model.area
                                        rowAccuracy: model.accuracy
                                        current: dialog.currentRow === transformation
                                        onChosen: dialog.chooseRow(transformations.modelIndex(index), transformation)
                                        onActivated: dialog.activateRow(transformations.modelIndex(index), transformation)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "crsApplyButton"
            text: qsTr("SET")
            enabled: !dialog.searchMode || dialog.selectedWkt !== ""
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
        Button {
            objectName: "crsCancelButton"
            text: qsTr("CANCEL")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        onAccepted: dialog.apply()
        onRejected: dialog.close()
    }
}
