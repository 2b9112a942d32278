// The about box: the product, its version and build.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "../../Common"

Window {
    id: aboutWindow
    objectName: "aboutWindow"
    title: namespace.applicationTitlePrefix() + qsTr(" - About")
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    width: 420
    height: 300
    color: Style.surface

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Style.margin
        spacing: Style.spacing / 2

        Image {
            Layout.alignment: Qt.AlignHCenter
            source: "qrc:/Assets/Common/Icons/velmora.svg"
            sourceSize.width: 64
            sourceSize.height: 64
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: namespace.applicationProductName()
            font.family: Style.titleFontFamily
            font.pixelSize: Style.titleFontSize
            color: Style.accent
        }
        Label {
            objectName: "aboutVersionLabel"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Version: ") + namespace.applicationVersion() + "-" + namespace.buildIter
        }
        Label {
            objectName: "aboutBuildLabel"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Build number: %1-%2").arg(namespace.buildIter).arg(namespace.buildNum)
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("on: %1").arg(namespace.buildDate)
            color: Style.mutedText
        }
        Item { Layout.fillHeight: true }
        Button {
            objectName: "aboutCloseButton"
            Layout.alignment: Qt.AlignRight
            text: qsTr("CLOSE")
            onClicked: aboutWindow.close()
        }
    }
}
