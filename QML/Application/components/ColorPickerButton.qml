// A colour swatch that lets the user pick a colour: in the unattended mode
// through the program's own colour dialog (`qtColorPicker`), otherwise
// through a QML colour dialog.
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs

Item {
    id: picker

    // The colour shown; the caller binds it and stores `picked` colours.
    property color color: "white"
    property string dialogTitle: qsTr("Select background color")
    // Raised with the colour the user confirmed.
    signal picked(color color)

    function open() {
        analytics.sendScreen("dialog-color-picker")
        if (settings.runningAutotest()) {
            picker.picked(qtColorPicker.getColor(picker.color, picker.dialogTitle))
            return
        }
        dialog.selectedColor = picker.color
        dialog.open()
    }

    implicitWidth: 48
    implicitHeight: 28

    Button {
        id: swatch
        objectName: "colorPickerSwatch"
        anchors.fill: parent
        onClicked: picker.open()
        contentItem: Rectangle {
            color: picker.color
            border.color: "#6c757d"
            radius: 2
        }
    }

    ColorDialog {
        id: dialog
        objectName: "colorPickerDialog"
        title: picker.dialogTitle
        options: ColorDialog.ShowAlphaChannel
        onAccepted: picker.picked(dialog.selectedColor)
    }
}
