// The Select Upload page: where the tile set goes, to the Velmora Cloud
// account or to a storage bucket (Amazon S3, Google Cloud Storage, Azure).
// The bucket choice needs a bucket engine; without one its hint says so.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0

Item {
    id: selectUploadPage
    objectName: "SelectUploadPage"

    // The chosen destination's page (VelmoraUploadPage or CloudPushPage).
    signal chosen(int page)

    readonly property string unsupportedHint:
        qsTr("Upload to cloud is currently not available on %1. Vote for this feature in \"%2\".")
            .arg(Qt.platform.os === "windows" ? "Windows" : "Linux").arg(qsTr("Give Feedback ♥︎"))

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        Label {
            text: qsTr("Where to upload?")
            font.pixelSize: 22
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillHeight: true
            spacing: 24

            Button {
                objectName: "uploadVelmoraChoice"
                Layout.preferredWidth: 240
                Layout.preferredHeight: 120
                text: qsTr("Velmora Cloud")
                highlighted: true
                onClicked: selectUploadPage.chosen(WizardPage.VelmoraUploadPage)
            }
            // A disabled button sees no pointer: the hint listens on its frame.
            Item {
                Layout.preferredWidth: 240
                Layout.preferredHeight: 120
                Button {
                    objectName: "uploadCloudChoice"
                    anchors.fill: parent
                    text: qsTr("Upload to cloud")
                    enabled: cloudPush.cloudPushSupported
                    onClicked: selectUploadPage.chosen(WizardPage.CloudPushPage)
                }
                HoverHandler { id: cloudChoiceHover }
                ToolTip {
                    objectName: "uploadCloudChoiceHint"
                    visible: cloudChoiceHover.hovered && !cloudPush.cloudPushSupported
                    text: selectUploadPage.unsupportedHint
                    delay: 300
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "selectUploadBackButton"
                text: qsTr("BACK")
                onClicked: window.goBack()
            }
            Item { Layout.fillWidth: true }
        }
    }
}
