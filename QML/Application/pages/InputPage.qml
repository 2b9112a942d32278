// The Input Page of a render task: the file list (drop files or folders on
// it, ADD, remove, search), the loading pop-up with CANCEL, the summary of
// the selected inputs with their restore and edit choices, the guided
// georeference and coordinate-system dialogs, and the way on to the output
// pages. Every value and action comes from the task's services bound by the
// main window.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0
import "../components"
import "../dialogs"

Item {
    id: inputPage
    objectName: "InputPage"

    // The per-task services of the main window.
    property QtObject sources: window.sources
    property QtObject loading: window.loading
    property QtObject search: window.search
    property QtObject map: window.map
    property QtObject tiler: window.tiler

    // Back is offered only when a forward move led here.
    property bool backShown: false

    // Shown as the current page (not merely created visible in the stack).
    property bool shown: false

    onVisibleChanged: {
        shown = visible
        if (visible) {
            backShown = pageHistory.pages() > 1
        } else if (window.hasSelectedTask) {
            searchField.text = ""
            search.cancelSearch()
        }
    }

    function startSearch() {
        const text = searchField.text
        if (text.length > 0 && text !== search.lastSearch && sources.rows > 0)
            search.startSearch(text)
    }

    // On to the output pages, once every input has the data scales it needs.
    function goNext() {
        if (!sources.verifyDataScales()) {
            error.requestShowMessage(ErrorService.MessageError,
                                     qsTr("Some files need data scale values for their bands."), "")
            bandsDialog.open()
            return
        }
        window.showPage(tiler.vectorConversion ? WizardPage.OutputVectorTilesPage : WizardPage.OutputFormatPage)
    }

    // Ctrl+O adds files as ADD does.
    Shortcut {
        sequences: [StandardKey.Open]
        enabled: inputPage.visible && !loading.isLoading
        onActivated: {
            analytics.sendScreen("add-file-shortcut-input")
            sources.openAddDialog()
        }
    }

    DropArea {
        id: dropArea
        objectName: "inputDropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: function (drop) {
            if (!drop.hasUrls)
                return
            analytics.sendScreen("add-file-drop-input", "")
            sources.parseAndStart(drop.urls, false)
            drop.acceptProposedAction()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 16

            // The file list with its tools.
            ColumnLayout {
                Layout.fillHeight: true
                Layout.preferredWidth: parent.width * 0.45
                spacing: 8

                RowLayout {
                    Layout.fillWidth: true
                    TextField {
                        id: searchField
                        objectName: "inputSearchField"
                        Layout.fillWidth: true
                        placeholderText: qsTr("Search files")
                        selectByMouse: true
                        onAccepted: inputPage.startSearch()
                        onTextChanged: if (text.length === 0) search.cancelSearch()
                    }
                    Button {
                        objectName: "inputSearchButton"
                        text: qsTr("SEARCH")
                        enabled: searchField.text.length > 0 && searchField.text !== search.lastSearch
                                 && sources.rows > 0
                        onClicked: inputPage.startSearch()
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    color: "white"
                    border.color: dropArea.containsDrag ? "#457b9d" : "#d0d7de"
                    border.width: dropArea.containsDrag ? 2 : 1

                    Label {
                        anchors.centerIn: parent
                        visible: sources.rows === 0
                        text: qsTr("Drop files or folders here, or click ADD")
                        color: "#6c757d"
                    }

                    MouseArea {
                        anchors.fill: parent
                        onClicked: function (mouse) {
                            if (!(mouse.modifiers & Qt.ControlModifier))
                                sources.clearSelection()
                        }
                    }

                    ListView {
                        id: fileList
                        objectName: "inputFileList"
                        anchors.fill: parent
                        anchors.margins: 1
                        clip: true
                        focus: true
                        model: search.active ? search : sources
                        ScrollBar.vertical: ScrollBar {}
                        Keys.onUpPressed: sources.selectPrevious()
                        Keys.onDownPressed: sources.selectNext()

                        delegate: Rectangle {
                            objectName: "inputRow" + index
                            width: fileList.width
                            height: 44
                            color: model.selected ? "#dbe9f4" : (model.hovered ? "#f1f5f9" : "white")

                            ColumnLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 10
                                anchors.rightMargin: 10
                                spacing: 0
                                Label {
                                    Layout.fillWidth: true
                                    text: model.display
                                    elide: Text.ElideMiddle
                                    textFormat: Text.PlainText
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: model.details
                                    elide: Text.ElideRight
                                    textFormat: Text.PlainText
                                    color: "#6c757d"
                                    font.pixelSize: 11
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                hoverEnabled: true
                                onEntered: preview.hover(model.uid)
                                onExited: preview.hover("")
                                onClicked: function (mouse) {
                                    fileList.forceActiveFocus()
                                    if (mouse.modifiers & Qt.ControlModifier)
                                        model.add = true
                                    else
                                        model.selected = true
                                }
                            }
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Button {
                        objectName: "inputAddButton"
                        text: qsTr("ADD")
                        enabled: !loading.isLoading
                        onClicked: {
                            analytics.sendScreen(sources.rows > 0 ? "add-file-button-list" : "add-file-button")
                            sources.openAddDialog()
                        }
                    }
                    Button {
                        objectName: "inputRemoveButton"
                        text: qsTr("REMOVE")
                        enabled: !loading.isLoading && sources.numSelected > 0
                        onClicked: sources.removeSelected()
                    }
                    Button {
                        objectName: "inputSelectAllButton"
                        text: qsTr("SELECT ALL")
                        enabled: sources.rows > 0
                        onClicked: sources.selectAll()
                    }
                    Item { Layout.fillWidth: true }
                    Label {
                        objectName: "inputCount"
                        text: qsTr("%1 files, %2 selected").arg(sources.rows).arg(sources.numSelected)
                    }
                }
            }

            // The selection: its image or footprints, then what it holds.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 8

                InputPreview {
                    id: preview
                    objectName: "inputPreview"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    sources: inputPage.sources
                    search: inputPage.search
                    map: inputPage.map
                    active: inputPage.shown
                }

                InputSelectionSummary {
                    id: summary
                    Layout.fillWidth: true
                    sources: inputPage.sources
                    onEditCoordinates: coordinatesDialog.openFor(sources.firstSelected)
                    onEditGeolocation: geolocationDialog.openFor(sources.firstSelected, false)
                    onEditTransparency: bandsDialog.open()
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "inputBackButton"
                text: qsTr("BACK")
                visible: inputPage.backShown
                enabled: !loading.isLoading
                onClicked: window.leaveTask()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "inputNextButton"
                text: qsTr("NEXT")
                enabled: sources.rows > 0 && !loading.isLoading && !sources.loadingSrcGeoData
                onClicked: inputPage.goNext()
            }
        }
    }

    GeolocationDialog {
        id: geolocationDialog
        sources: inputPage.sources
        onVisualGeoreferencer: function (source) { window.openGeoreferencer(source) }
    }

    CoordinateSystemDialog {
        id: coordinatesDialog
        sources: inputPage.sources
    }

    BandsTransparencyDialog {
        id: bandsDialog
        sources: inputPage.sources
    }

    Connections {
        target: sources
        function onScrollFileList(index) { fileList.positionViewAtIndex(index, ListView.Contain) }
        function onOpenGeolocationDialog(source) { geolocationDialog.openFor(source, true) }
        function onOpenCoordinatesDialog(source) { coordinatesDialog.openGuided(source) }
        function onRowsChanged() {
            if (sources.rows === 0 && search.active)
                searchField.text = ""
        }
    }

    Connections {
        target: search
        function onScrollFileList(index) { fileList.positionViewAtIndex(index, ListView.Contain) }
        function onInProgressChanged(inProgress) {
            if (inProgress)
                searchPopup.open()
            else
                searchPopup.close()
        }
    }

    // A search of the inputs runs.
    Popup {
        id: searchPopup
        objectName: "inputSearchPopup"
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        BusyIndicator { running: searchPopup.visible }
    }

    // The loading pop-up: modal while inputs are removed or a task is read.
    Popup {
        id: loadingPopup
        objectName: "loadingPopup"
        anchors.centerIn: parent
        closePolicy: Popup.NoAutoClose
        ColumnLayout {
            spacing: 12
            BusyIndicator { Layout.alignment: Qt.AlignHCenter; running: loadingPopup.visible }
            Label {
                objectName: "loadingText"
                text: qsTr("Your data is loading. Please wait...")
            }
            Button {
                objectName: "loadingCancelButton"
                Layout.alignment: Qt.AlignHCenter
                text: loading.isCancelling ? qsTr("CANCELLING...") : qsTr("CANCEL")
                enabled: !loading.isCancelling
                onClicked: loading.abort()
            }
        }
    }

    Connections {
        target: loading
        function onIsLoadingChanged(isLoading, fullModal) {
            if (isLoading) {
                loadingPopup.modal = fullModal
                loadingPopup.open()
            } else {
                loadingPopup.close()
            }
        }
    }
}
