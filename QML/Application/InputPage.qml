// The Input Page of a render task: the file list (drop files or folders on
// it, ADD, remove, search), the loading pop-up with CANCEL, and the summary
// of the selected inputs with their restore and edit choices. Every value
// and action comes from the task's services bound by the main window.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0

Item {
    id: inputPage
    objectName: "InputPage"

    // The per-task services of the main window.
    property QtObject sources: window.sources
    property QtObject loading: window.loading
    property QtObject search: window.search
    // Dialogs that other pages provide, opened by file name.
    property url coordinatesDialogFile: "CoordinateSystemDialog.qml"
    property url geolocationDialogFile: "GeolocationDialog.qml"

    function openDialog(loader, file, source) {
        if (loader.status !== Loader.Ready)
            loader.source = file
        if (loader.item) {
            if (loader.item.source !== undefined)
                loader.item.source = source
            loader.item.open()
        } else {
            sources.setLoadingSrcGeoData(false)
        }
    }

    function startSearch() {
        const text = searchField.text
        if (text.length > 0 && text !== search.lastSearch && sources.rows > 0)
            search.startSearch(text)
    }

    DropArea {
        id: dropArea
        objectName: "inputDropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: function (drop) {
            if (!drop.hasUrls)
                return
            sources.parseAndStart(drop.urls, false)
            drop.acceptProposedAction()
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        // The file list with its tools.
        ColumnLayout {
            Layout.fillHeight: true
            Layout.preferredWidth: parent.width * 0.55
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
                    model: search.active ? search : sources
                    ScrollBar.vertical: ScrollBar {}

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
                            onEntered: model.hovered = true
                            onClicked: function (mouse) {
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
                    onClicked: sources.openAddDialog()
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

        InputSelectionSummary {
            id: summary
            Layout.fillWidth: true
            Layout.fillHeight: true
            sources: inputPage.sources
            onEditCoordinates: inputPage.openDialog(coordinatesDialog, inputPage.coordinatesDialogFile,
                                                    sources.firstSelected)
            onEditGeolocation: inputPage.openDialog(geolocationDialog, inputPage.geolocationDialogFile,
                                                    sources.firstSelected)
            onEditTransparency: bandsDialog.open()
        }
    }

    Loader { id: coordinatesDialog }
    Loader { id: geolocationDialog }

    BandsTransparencyDialog {
        id: bandsDialog
        sources: inputPage.sources
    }

    Connections {
        target: sources
        function onScrollFileList(index) { fileList.positionViewAtIndex(index, ListView.Contain) }
        function onOpenGeolocationDialog(source) {
            inputPage.openDialog(geolocationDialog, inputPage.geolocationDialogFile, source)
        }
        function onOpenCoordinatesDialog(source) {
            inputPage.openDialog(coordinatesDialog, inputPage.coordinatesDialogFile, source)
        }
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
                text: loading.isCancelling ? qsTr("Cancelling...")
                                           : qsTr("Loading files... %1 added").arg(sources.rows)
            }
            Button {
                objectName: "loadingCancelButton"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("CANCEL")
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

    // Back leaves the task (after a question); Next goes on to the output pages.
    RowLayout {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        Button {
            objectName: "inputBackButton"
            text: qsTr("BACK")
            onClicked: window.leaveTask()
        }
        Button {
            objectName: "inputNextButton"
            text: qsTr("NEXT")
            onClicked: window.showPage(window.tiler.vectorConversion ? WizardPage.OutputVectorTilesPage
                                                                     : WizardPage.OutputFormatPage)
        }
    }
}
