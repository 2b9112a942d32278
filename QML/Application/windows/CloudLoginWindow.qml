// The cloud sign-in window: the cloud site's sign-in page in a web view of
// its own. The view's profile is handed to the web-engine service, which
// signs the user in when the site sets its session cookie; the window closes
// itself when the view reaches the completion address. The web view (and
// the web engine's QML module) exists only while the window shows.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "../../Common"
import "../components"

Window {
    id: loginWindow
    objectName: "cloudLoginWindow"
    title: namespace.applicationTitlePrefix() + qsTr(" - Sign in to Velmora Cloud")
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    width: 640
    height: 640
    color: Style.surface

    // Why the sign-in is asked for ("Changing basemaps is available after
    // ..."); empty for none.
    property string message: ""
    // The word of the sign-in link: its page and the campaign content.
    property string titleWord: "sign"

    // The sign-in page of the cloud site, with the completion address as its
    // next step.
    readonly property string signInAddress: {
        const link = links.vlCloud(titleWord, "upload | cloud", titleWord)
        return link.length > 0 ? link + "&next=" + encodeURIComponent(completionAddress) : ""
    }
    readonly property string completionAddress: {
        const origin = /^https?:\/\/[^\/?#]+/.exec(links.vlCloud("main", "upload | cloud", "sign"))
        return origin ? origin[0] + "/desktop/signed-in" : ""
    }

    function open(why) {
        message = why
        window.openWindow(loginWindow, "window-cloud-login")
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Style.margin
        spacing: Style.spacing / 2

        Label {
            objectName: "cloudLoginMessage"
            Layout.fillWidth: true
            visible: loginWindow.message.length > 0
            text: loginWindow.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        Loader {
            id: viewLoader
            objectName: "cloudLoginViewLoader"
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: loginWindow.visible && loginWindow.signInAddress.length > 0
            source: "../components/CloudLoginView.qml"
            onLoaded: {
                item.completionAddress = loginWindow.completionAddress
                item.completed.connect(loginWindow.close)
                item.start(loginWindow.signInAddress)
            }
        }
        Label {
            objectName: "cloudLoginUnavailable"
            Layout.fillWidth: true
            visible: loginWindow.signInAddress.length === 0
            text: qsTr("The Velmora Cloud site is not configured.")
            wrapMode: Text.Wrap
        }
        Button {
            objectName: "cloudLoginCloseButton"
            Layout.alignment: Qt.AlignRight
            text: qsTr("CLOSE")
            onClicked: loginWindow.close()
        }
    }
}
