// The CloudPush page: the upload goes to a storage bucket of Amazon S3,
// Google Cloud Storage or Azure; the tab chosen sets the task's cloud. The
// fields edit the push service's credentials and bucket (read-only while the
// task list already holds an upload to that cloud).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0
import "../components"

Item {
    id: cloudPushPage
    objectName: "CloudPushPage"

    signal next()

    readonly property var clouds: [CloudPushService.CloudAmazon, CloudPushService.CloudGoogle,
                                   CloudPushService.CloudAzure]
    // The empty region is the default one, US East (N. Virginia).
    readonly property var regions: ["", "us-east-2", "us-west-1", "us-west-2", "af-south-1", "ap-east-1",
        "ap-south-1", "ap-northeast-3", "ap-northeast-2", "ap-southeast-1", "ap-southeast-2", "ap-northeast-1",
        "ca-central-1", "cn-north-1", "cn-northwest-1", "eu-central-1", "eu-west-1", "eu-west-2", "eu-south-1",
        "eu-west-3", "eu-north-1", "me-south-1", "sa-east-1"]

    function lockedCloud(cloud) {
        return tasks.rows >= 0 && tasks.hasUploadToCloud(cloud)
    }

    // Only a shown page writes the task's cloud (the tab bar also sets its
    // first index when it is built).
    function chooseTab(index) {
        if (visible && tasks.active)
            tasks.active.cloud = clouds[index]
    }

    onVisibleChanged: {
        if (visible) {
            tabs.currentIndex = 0
            chooseTab(0)
        } else {
            cloudPush.inputsCheckError = ""
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        Label {
            text: qsTr("Upload to cloud storage")
            font.pixelSize: 22
        }

        TabBar {
            id: tabs
            objectName: "cloudPushTabs"
            Layout.fillWidth: true
            onCurrentIndexChanged: cloudPushPage.chooseTab(currentIndex)
            onCurrentItemChanged: if (window.currentPage === WizardPage.CloudPushPage && currentItem) analytics.sendScreen("cloudpush-tab-" + currentItem.text)
            TabButton { objectName: "cloudPushAmazonTab"; text: qsTr("Amazon") }
            TabButton { objectName: "cloudPushGoogleTab"; text: qsTr("Google") }
            TabButton { objectName: "cloudPushAzureTab"; text: qsTr("Azure") }
        }

        // One tab's fields at a time (visible by binding, so they show at once).
        ColumnLayout {
            Layout.fillWidth: true

            ColumnLayout {
                visible: tabs.currentIndex === 0
                readonly property bool locked: cloudPushPage.lockedCloud(CloudPushService.CloudAmazon)
                spacing: 8
                BucketField { label: qsTr("Access key"); key: "amazonAccessKey"; readOnly: parent.locked }
                BucketField { label: qsTr("Secret key"); key: "amazonSecretKey"; password: true; readOnly: parent.locked }
                CheckBox {
                    objectName: "amazonCustomHostCheck"
                    text: qsTr("Custom")
                    enabled: !parent.locked
                    checked: cloudPush.useAmazonCustomHost
                    onToggled: cloudPush.useAmazonCustomHost = checked
                }
                BucketField {
                    visible: !cloudPush.useAmazonCustomHost
                    label: qsTr("Bucket")
                    key: "amazonBucketName"
                    readOnly: parent.locked
                }
                BucketField {
                    visible: cloudPush.useAmazonCustomHost
                    label: qsTr("S3 host")
                    key: "amazonCustomHost"
                    readOnly: parent.locked
                }
                RowLayout {
                    spacing: 8
                    visible: !cloudPush.useAmazonCustomHost
                    Label { Layout.preferredWidth: 120; text: qsTr("Region") }
                    ComboBox {
                        objectName: "amazonRegionBox"
                        Layout.preferredWidth: 260
                        enabled: !parent.parent.locked
                        model: cloudPushPage.regions
                        displayText: currentIndex <= 0 ? qsTr("US East (N. Virginia)") : currentText
                        currentIndex: Math.max(0, cloudPushPage.regions.indexOf(cloudPush.amazonBucketRegion))
                        onActivated: function (index) { cloudPush.amazonBucketRegion = cloudPushPage.regions[index] }
                    }
                }
            }
            ColumnLayout {
                visible: tabs.currentIndex === 1
                readonly property bool locked: cloudPushPage.lockedCloud(CloudPushService.CloudGoogle)
                spacing: 8
                BucketField { label: qsTr("Access key"); key: "googleAccessKey"; readOnly: parent.locked }
                BucketField { label: qsTr("Secret key"); key: "googleSecretKey"; password: true; readOnly: parent.locked }
                BucketField { label: qsTr("Bucket"); key: "googleBucketName"; readOnly: parent.locked }
            }
            ColumnLayout {
                visible: tabs.currentIndex === 2
                readonly property bool locked: cloudPushPage.lockedCloud(CloudPushService.CloudAzure)
                spacing: 8
                BucketField { label: qsTr("Storage account"); key: "azureAccessKey"; readOnly: parent.locked }
                BucketField { label: qsTr("Access key"); key: "azureSecretKey"; password: true; readOnly: parent.locked }
                BucketField { label: qsTr("Container"); key: "azureBucketName"; readOnly: parent.locked }
            }
        }

        TilesetTitleField {
            Layout.fillWidth: true
            fieldName: "cloudPushTitleField"
        }

        Item { Layout.fillHeight: true }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "cloudPushBackButton"
                text: qsTr("BACK")
                onClicked: window.goBack()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "cloudPushNextButton"
                text: qsTr("UPLOAD")
                highlighted: true
                enabled: tasks.active !== null
                onClicked: cloudPushPage.next()
            }
        }
    }
}
