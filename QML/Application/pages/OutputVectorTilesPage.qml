// The Output Vector Tiles page of a vector task: the output layers, the
// source layers of the selected one with their zoom ranges ("from", "to"; a
// layer fed by one source shows that source's name, zoom range and precision
// zoom instead), and the "Name", "Type", "Source name" table of the
// attributes of its selected source layer, with the "Add source" and
// "Add attributes" dialogs. Delete, Up and Down act on the list that has
// the focus.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0
import "../components"
import "../../Common"

Item {
    id: vectorTilesPage
    objectName: "OutputVectorTilesPage"
    focus: true

    property QtObject outputLayers: window.outputLayers
    property QtObject addSourceLayer: window.addSourceLayer
    property QtObject addAttributes: window.addAttributes
    property QtObject current: outputLayers.selected
    property QtObject attributes: current ? current.attributesService : null
    signal back()
    signal next()

    readonly property bool singleSource: current !== null && current.numSources === 1

    // The one source layer of the selected output layer takes the zoom edits.
    function selectOnlySource() {
        if (current !== null && !current.selected && current.rowCount() > 0)
            current.setData(current.index(0, 0), true, 256)
    }

    onVisibleChanged: {
        if (!visible)
            return
        if (outputLayers.rowCount() === 0)
            addSourceLayer.prepOutLayersFromInput()
        outputLayers.focus = OutputLayersService.OutputLayer
        forceActiveFocus()
    }

    // Delete, Up and Down act on the list that has the focus.
    function focusedList() {
        if (outputLayers.focus === OutputLayersService.SourceLayer)
            return current
        if (outputLayers.focus === OutputLayersService.Attribute)
            return attributes
        return outputLayers
    }
    Keys.onDeletePressed: if (focusedList()) focusedList().removeSelected()
    Keys.onUpPressed: if (focusedList()) focusedList().selectPrevious()
    Keys.onDownPressed: if (focusedList()) focusedList().selectNext()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Label { text: qsTr("Output vector tiles"); font.pixelSize: 22 }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 16

            // The output layers.
            ColumnLayout {
                Layout.preferredWidth: 280
                Layout.fillHeight: true
                Label { text: qsTr("Output layers") }
                ListView {
                    objectName: "outputLayersList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    keyNavigationEnabled: false
                    model: vectorTilesPage.outputLayers
                    ScrollBar.vertical: ScrollBar {}
                    delegate: SelectableRow {
                        objectName: "outputLayerRow" + index
                        width: ListView.view.width
                        focusPolicy: Qt.NoFocus
                        selected: model.selected
                        contentItem: ColumnLayout {
                            Label { text: model.display; textFormat: Text.PlainText; font.bold: true }
                            Label { text: model.details; textFormat: Text.PlainText; wrapMode: Text.Wrap; Layout.fillWidth: true }
                            Label { text: model.description; textFormat: Text.PlainText; color: Style.accent; elide: Text.ElideRight; Layout.fillWidth: true }
                        }
                        onClicked: {
                            model.selected = true
                            vectorTilesPage.forceActiveFocus()
                        }
                    }
                }
                RowLayout {
                    Button {
                        objectName: "addOutputLayerButton"
                        text: qsTr("Add")
                        onClicked: vectorTilesPage.outputLayers.createLayer()
                    }
                    Button {
                        objectName: "removeOutputLayerButton"
                        text: qsTr("Remove")
                        enabled: vectorTilesPage.current !== null
                        onClicked: vectorTilesPage.outputLayers.removeSelected()
                    }
                }
            }

            // The selected output layer and its source layers.
            ColumnLayout {
                Layout.preferredWidth: 340
                Layout.fillHeight: true
                enabled: vectorTilesPage.current !== null
                GridLayout {
                    columns: 2
                    Label { text: qsTr("Name") }
                    TextField {
                        objectName: "outputLayerNameField"
                        Layout.fillWidth: true
                        text: vectorTilesPage.current ? vectorTilesPage.current.name : ""
                        onEditingFinished: if (vectorTilesPage.current) vectorTilesPage.current.name = text
                    }
                    Label { text: qsTr("Description") }
                    TextField {
                        objectName: "outputLayerDescriptionField"
                        Layout.fillWidth: true
                        text: vectorTilesPage.current ? vectorTilesPage.current.description : ""
                        onEditingFinished: if (vectorTilesPage.current) vectorTilesPage.current.description = text
                    }
                    Label { text: qsTr("Buffer") }
                    SpinBox {
                        objectName: "outputLayerBufferSpin"
                        from: 0; to: 4096
                        editable: true
                        value: vectorTilesPage.current ? vectorTilesPage.current.buffer : 0
                        onValueModified: if (vectorTilesPage.current) vectorTilesPage.current.buffer = value
                    }
                }
                Label { text: qsTr("Source layers") }

                // One source shows its own panel, several their rows.
                StackLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    currentIndex: vectorTilesPage.singleSource ? 0 : 1

                    // One source: its name, zoom range and precision zoom.
                    Item {
                        GridLayout {
                            objectName: "singleSourcePanel"
                            columns: 2
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            Label { text: qsTr("Source layer") }
                            Label {
                                objectName: "firstSourceLayerLabel"
                                text: vectorTilesPage.current ? vectorTilesPage.current.firstSourceLayer : ""
                                textFormat: Text.PlainText
                                font.bold: true
                            }
                            Label { text: qsTr("Min zoom") }
                            SpinBox {
                                objectName: "sourceMinZoomSpin"
                                from: 0; to: 27
                                editable: true
                                value: vectorTilesPage.current ? vectorTilesPage.current.selectedMinZoom : 0
                                onValueModified: {
                                    vectorTilesPage.selectOnlySource()
                                    vectorTilesPage.current.selectedMinZoom = value
                                }
                            }
                            Label { text: qsTr("Max zoom") }
                            SpinBox {
                                objectName: "sourceMaxZoomSpin"
                                from: 0; to: 30
                                editable: true
                                value: vectorTilesPage.current ? vectorTilesPage.current.selectedMaxZoom : 0
                                onValueModified: {
                                    vectorTilesPage.selectOnlySource()
                                    vectorTilesPage.current.selectedMaxZoom = value
                                }
                            }
                            Label { text: qsTr("Precision zoom") }
                            Label {
                                objectName: "precisionZoomLabel"
                                text: vectorTilesPage.current ? vectorTilesPage.current.selectedPrecisionZoom : ""
                            }
                        }
                    }
                    // Several sources: each row with its zoom range.
                    ListView {
                        id: sourceLayersList
                        objectName: "sourceLayersList"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        keyNavigationEnabled: false
                        model: vectorTilesPage.current
                        ScrollBar.vertical: ScrollBar {}
                        delegate: SelectableRow {
                            objectName: "sourceLayerRow" + index
                            width: ListView.view.width
                            focusPolicy: Qt.NoFocus
                            selected: model.selectedlayer
                            onClicked: {
                                model.selectedlayer = true
                                vectorTilesPage.forceActiveFocus()
                            }
                            contentItem: RowLayout {
                                Label {
                                    text: model.display
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                }
                                Label { text: qsTr("from") }
                                SpinBox {
                                    objectName: "sourceFromSpin" + index
                                    from: 0; to: 27
                                    editable: true
                                    value: model.from !== undefined ? model.from : 0
                                    onValueModified: {
                                        model.selectedlayer = true
                                        model.from = value
                                    }
                                }
                                Label { text: qsTr("to") }
                                SpinBox {
                                    objectName: "sourceToSpin" + index
                                    from: 0; to: 30
                                    editable: true
                                    value: model.to !== undefined ? model.to : 0
                                    onValueModified: {
                                        model.selectedlayer = true
                                        model.to = value
                                    }
                                }
                            }
                        }
                    }
                }
                RowLayout {
                    Button {
                        objectName: "addSourceButton"
                        text: qsTr("Add source")
                        onClicked: addSourceDialog.open()
                    }
                    Button {
                        objectName: "removeSourceButton"
                        text: qsTr("Remove source")
                        enabled: vectorTilesPage.current !== null && vectorTilesPage.current.selected
                        onClicked: vectorTilesPage.current.removeSelected()
                    }
                }
            }

            // The attributes of the selected source layer.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                RowLayout {
                    Layout.fillWidth: true
                    Label { text: qsTr("Name"); font.bold: true; Layout.preferredWidth: 160 }
                    Label { text: qsTr("Type"); font.bold: true; Layout.preferredWidth: 90 }
                    Label { text: qsTr("Source name"); font.bold: true; Layout.fillWidth: true }
                }
                ListView {
                    objectName: "attributesList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    keyNavigationEnabled: false
                    model: vectorTilesPage.attributes
                    ScrollBar.vertical: ScrollBar {}
                    delegate: Rectangle {
                        objectName: "attributeRow" + index
                        width: ListView.view.width
                        height: 40
                        color: model.selected ? "#d8e6f3" : "transparent"
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                model.selected = true
                                vectorTilesPage.forceActiveFocus()
                            }
                        }
                        RowLayout {
                            anchors.fill: parent
                            TextField {
                                objectName: "attributeNameField" + index
                                Layout.preferredWidth: 160
                                text: model.a_name
                                onActiveFocusChanged: if (activeFocus) model.selected = true
                                onEditingFinished: if (text !== model.a_name) model.a_name = text
                            }
                            Label { text: model.a_type; Layout.preferredWidth: 90 }
                            Label { text: model.a_sname; textFormat: Text.PlainText; elide: Text.ElideRight; Layout.fillWidth: true }
                        }
                    }
                }
                RowLayout {
                    Button {
                        objectName: "addAttributesButton"
                        text: qsTr("Add attributes")
                        enabled: vectorTilesPage.current !== null && vectorTilesPage.current.selected
                        onClicked: addAttributesDialog.open()
                    }
                    Button {
                        objectName: "removeAttributeButton"
                        text: qsTr("Remove attribute")
                        enabled: vectorTilesPage.attributes !== null && vectorTilesPage.attributes.hasSelected
                        onClicked: vectorTilesPage.attributes.removeSelected()
                    }
                    Button {
                        objectName: "clearAttributesButton"
                        text: qsTr("Clear attributes")
                        enabled: vectorTilesPage.attributes !== null && vectorTilesPage.attributes.rows > 0
                        onClicked: vectorTilesPage.attributes.removeAllAttributes()
                    }
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: "outputVectorTilesBackButton"
                text: qsTr("BACK")
                onClicked: vectorTilesPage.back()
            }
            Button {
                objectName: "outputVectorTilesNextButton"
                text: qsTr("NEXT")
                onClicked: vectorTilesPage.next()
            }
        }
    }

    // "Add source": one source layer of the inputs for the selected output layer.
    Dialog {
        id: addSourceDialog
        objectName: "addSourceDialog"
        anchors.centerIn: parent
        modal: true
        title: qsTr("Add source")
        onAboutToShow: vectorTilesPage.addSourceLayer.resetModel()
        onOpened: analytics.sendScreen("dialog-add-source")

        ColumnLayout {
            ListView {
                objectName: "addSourceList"
                implicitWidth: 420
                implicitHeight: 240
                clip: true
                model: vectorTilesPage.addSourceLayer
                delegate: SelectableRow {
                    width: ListView.view.width
                    selected: model.selected
                    contentItem: RowLayout {
                        Label { text: model.sourcename; textFormat: Text.PlainText }
                        Label { text: model.layername; textFormat: Text.PlainText; font.bold: true }
                    }
                    onClicked: model.selected = true
                    onDoubleClicked: {
                        model.selected = true
                        vectorTilesPage.addSourceLayer.confirmSelection()
                    }
                }
            }
            Button {
                objectName: "addSelectedSourceButton"
                text: qsTr("Add selected")
                enabled: vectorTilesPage.addSourceLayer.hasSelected
                onClicked: vectorTilesPage.addSourceLayer.confirmSelection()
            }
        }
        Connections {
            target: vectorTilesPage.addSourceLayer
            function onCloseAddLayerDialog() { addSourceDialog.close() }
        }
    }

    // "Add attributes": fields of the selected source layer, ticked to add.
    Dialog {
        id: addAttributesDialog
        objectName: "addAttributesDialog"
        anchors.centerIn: parent
        modal: true
        title: qsTr("Add attributes")
        onAboutToShow: vectorTilesPage.addAttributes.resetModel()
        onOpened: analytics.sendScreen("dialog-add-attributes")

        ColumnLayout {
            ListView {
                objectName: "addAttributesList"
                implicitWidth: 360
                implicitHeight: 240
                clip: true
                model: vectorTilesPage.addAttributes
                delegate: CheckDelegate {
                    width: ListView.view.width
                    text: model.name + "  (" + model.type + ")"
                    checked: model.add
                    onToggled: model.add = checked
                }
            }
            RowLayout {
                Button {
                    objectName: "closeAttributesButton"
                    text: qsTr("CLOSE")
                    onClicked: {
                        vectorTilesPage.addAttributes.cleanQueues()
                        addAttributesDialog.close()
                    }
                }
                Button {
                    objectName: "addSelectedAttributesButton"
                    text: qsTr("Add selected")
                    enabled: vectorTilesPage.addAttributes.hasSelectedRows
                    onClicked: vectorTilesPage.addAttributes.confirmSelection()
                }
            }
        }
        Connections {
            target: vectorTilesPage.addAttributes
            function onCloseAddDialog() { addAttributesDialog.close() }
        }
    }
}
