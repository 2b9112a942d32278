// The cloud account as the upload page and the account window show it:
// name, e-mail and plan with the tile and storage limits while signed in;
// the sign-in offer while signed out; the retry while the cloud cannot be
// reached or the sign-in failed; and the sign-in/sign-out button.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ColumnLayout {
    id: panel

    readonly property bool signedIn: !cloud.anonymous && !cloud.requestLocked && cloud.email.length > 0
    // "12.3 MB" for a count of bytes.
    function megabytes(bytes) {
        return qsTr("%1 MB").arg((bytes / 1024 / 1024).toFixed(1))
    }

    spacing: 6

    Label {
        objectName: "cloudAccountName"
        Layout.fillWidth: true
        visible: panel.signedIn
        text: cloud.usernameTitle
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 18
    }
    Label {
        objectName: "cloudAccountEmail"
        Layout.fillWidth: true
        visible: panel.signedIn
        text: cloud.email
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: "#457b9d"
    }
    Label {
        objectName: "cloudAccountPlan"
        visible: panel.signedIn
        text: qsTr("Plan: %1").arg(cloud.plan)
        textFormat: Text.PlainText
    }
    Label {
        objectName: "cloudAccountTiles"
        visible: panel.signedIn
        text: qsTr("Tilesets: %1 of %2").arg(cloud.tilesCount).arg(cloud.tilesCountLimit)
    }
    Label {
        objectName: "cloudAccountStorage"
        visible: panel.signedIn
        text: qsTr("Storage: %1 of %2").arg(panel.megabytes(cloud.storageUsed)).arg(panel.megabytes(cloud.storageLimit))
    }
    Label {
        objectName: "cloudAccountState"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        visible: text.length > 0
        text: cloud.noInternet ? qsTr("Velmora Cloud cannot be reached. Please check your internet connection.")
            : cloud.anonymous ? qsTr("You are not signed in to Velmora Cloud.")
            : cloud.requestLocked ? qsTr("Signing in to Velmora Cloud...")
            : ""
    }

    RowLayout {
        spacing: 8
        Button {
            objectName: "cloudLoginButton"
            text: cloud.loginButton
            onClicked: {
                if (cloud.anonymous)
                    window.openCloudLogin("")
                else
                    cloud.logout()
            }
        }
        // A sign-in that could not finish is tried again with the stored token.
        Button {
            objectName: "cloudRetryButton"
            text: qsTr("Retry")
            visible: !cloud.anonymous && (cloud.noInternet || cloud.requestLocked)
            onClicked: cloud.login(cloud.authToken)
        }
    }
}
