// The Velmora Upload page: the upload goes to the user's Velmora Cloud
// account under the title given here. It shows the account (name, e-mail,
// plan, limits, sign-in and sign-out); going on needs a signed-in account.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0
import "../components"

Item {
    id: velmoraUploadPage
    objectName: "VelmoraUploadPage"

    signal next()

    onVisibleChanged: {
        if (visible && tasks.active)
            tasks.active.cloud = CloudPushService.CloudVelmora
        if (!visible)
            cloudPush.inputsCheckError = ""
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        RowLayout {
            spacing: 12
            Image {
                objectName: "velmoraCloudLogo"
                source: "qrc:/Assets/Common/Icons/velmora.svg"
                sourceSize.width: 48
                sourceSize.height: 48
                TapHandler {
                    onTapped: {
                        const link = links.vlCloud("main", "upload | cloud", "logo")
                        if (link.length > 0)
                            Qt.openUrlExternally(link)
                    }
                }
            }
            Label {
                text: qsTr("Upload to Velmora Cloud")
                font.pixelSize: 22
            }
        }

        CloudAccountPanel {
            objectName: "velmoraAccountPanel"
            Layout.fillWidth: true
        }

        TilesetTitleField {
            Layout.fillWidth: true
            fieldName: "velmoraTitleField"
        }

        Item { Layout.fillHeight: true }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "velmoraUploadBackButton"
                text: qsTr("BACK")
                onClicked: window.goBack()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "velmoraUploadNextButton"
                text: qsTr("UPLOAD")
                highlighted: true
                enabled: tasks.active !== null
                onClicked: velmoraUploadPage.next()
            }
        }
    }
}
