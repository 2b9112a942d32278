// Bands and transparency of the selected inputs: which band feeds red,
// green, blue and alpha (of the first selected input), the data scales of
// samples wider than 8 bits, the nodata colour of the selection or of every
// input, ignoring the alpha band, and the cutline.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0

Dialog {
    id: dialog
    objectName: "bandsDialog"
    title: qsTr("Bands and transparency")
    anchors.centerIn: parent
    modal: true
    standardButtons: Dialog.Close
    onOpened: analytics.sendScreen("dialog-bands")

    property QtObject sources
    readonly property QtObject source: sources ? sources.firstSelected : null

    BandsModel {
        id: bands
        source: dialog.visible ? dialog.source : null
    }

    ColumnLayout {
        spacing: 10

        Label { text: qsTr("Bands of %1").arg(dialog.source ? dialog.source.filename : ""); textFormat: Text.PlainText }
        RowLayout {
            spacing: 0
            Repeater {
                model: [qsTr("Red"), qsTr("Green"), qsTr("Blue"), qsTr("Alpha")]
                Label { Layout.preferredWidth: 60; text: modelData; font.bold: true }
            }
            Label { text: qsTr("Description"); font.bold: true }
        }
        TableView {
            objectName: "bandsTable"
            implicitWidth: 400
            implicitHeight: Math.min(240, contentHeight)
            clip: true
            model: bands
            delegate: Item {
                implicitWidth: column < 4 ? 60 : 160
                implicitHeight: 32
                RadioButton {
                    objectName: "bandCell_" + row + "_" + column
                    visible: model.cellType === 0
                    checked: model.cellType === 0 && model.display === true
                    onClicked: { analytics.sendScreen("input-bands-change"); model.display = true }
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: model.cellType === 1
                    text: model.cellType === 1 ? model.display : ""
                    textFormat: Text.PlainText
                }
            }
        }

        // The range of each output role's samples, for data wider than 8 bits.
        GridLayout {
            objectName: "dataScalesGrid"
            visible: dialog.source !== null && dialog.source.scaled
            columns: 4
            Repeater {
                model: [qsTr("Red band"), qsTr("Green band"), qsTr("Blue band"), qsTr("Alpha")]
                delegate: RowLayout {
                    id: scaleRow
                    Layout.columnSpan: 4
                    readonly property var scale: dialog.visible && dialog.source ? dialog.source.dataScale(index) : [0, 0]
                    Label { text: modelData; Layout.preferredWidth: 90 }
                    TextField {
                        id: scaleMin
                        objectName: "dataScaleMin" + index
                        Layout.preferredWidth: 110
                        text: scaleRow.scale[0] !== scaleRow.scale[1] ? String(scaleRow.scale[0]) : ""
                    }
                    TextField {
                        id: scaleMax
                        objectName: "dataScaleMax" + index
                        Layout.preferredWidth: 110
                        text: scaleRow.scale[0] !== scaleRow.scale[1] ? String(scaleRow.scale[1]) : ""
                    }
                    Button {
                        objectName: "dataScaleSetButton" + index
                        text: qsTr("SET")
                        onClicked: dialog.source.setDataScale(index, scaleMin.text.length > 0 ? Number(scaleMin.text) : NaN,
                                                              scaleMax.text.length > 0 ? Number(scaleMax.text) : NaN)
                    }
                }
            }
        }

        Label { text: qsTr("Transparency: %1").arg(sources ? sources.transparencyToDisplay : ""); textFormat: Text.PlainText }
        CheckBox {
            objectName: "ignoreAlphaCheck"
            text: qsTr("Ignore the alpha band")
            checked: dialog.source ? dialog.source.ignoreAlpha : false
            onClicked: sources.setIgnoreAlphaOnSelected()
        }
        RowLayout {
            Label { text: qsTr("Nodata colour") }
            TextField {
                id: nodataField
                objectName: "nodataField"
                placeholderText: "#000000"
                text: dialog.source && dialog.source.nodata.a > 0 ? dialog.source.nodata.toString() : ""
                validator: RegularExpressionValidator { regularExpression: /#[0-9a-fA-F]{6}/ }
            }
            Button {
                objectName: "nodataSelectedButton"
                text: qsTr("APPLY TO SELECTED")
                enabled: nodataField.acceptableInput
                onClicked: sources.setNodataOnSelected(nodataField.text)
            }
            Button {
                objectName: "nodataAllButton"
                text: qsTr("APPLY TO ALL")
                enabled: nodataField.acceptableInput
                onClicked: sources.setNodataOnAll(nodataField.text)
            }
        }
        RowLayout {
            CheckBox {
                objectName: "applyCutlineCheck"
                text: qsTr("Apply cutline")
                enabled: dialog.source !== null && dialog.source.hasCutline
                checked: dialog.source ? dialog.source.applyCutline : false
                onClicked: dialog.source.applyCutline = checked
            }
            Button {
                objectName: "cutlineButton"
                text: qsTr("LOAD CUTLINE")
                enabled: dialog.source !== null
                onClicked: dialog.source.openDialogCutline()
            }
        }
        // A chosen cutline file is read off the window's thread.
        RowLayout {
            objectName: "cutlineLoadingRow"
            visible: dialog.source !== null && dialog.source.cutlineLoading
            BusyIndicator { running: parent.visible; implicitWidth: 24; implicitHeight: 24 }
            Label { objectName: "cutlineLoadingLabel"; text: qsTr("Loading cutline...") }
            Button {
                objectName: "cutlineCancelButton"
                text: qsTr("CANCEL")
                onClicked: dialog.source.cancelCutlineLoading()
            }
        }
        RowLayout {
            Button {
                objectName: "restoreTransparencyButton"
                text: qsTr("RESTORE TRANSPARENCY")
                onClicked: sources.setEmbeddedTransparencyOnSelected()
            }
            Button {
                objectName: "restoreBandsButton"
                text: qsTr("RESTORE BANDS")
                onClicked: sources.setEmbeddedBandsOnSelected()
            }
        }
    }
}
