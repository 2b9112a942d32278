// The basemap button of a map: opens the basemap dialog. It works only where
// the shown coordinate system allows basemaps and once the list is built;
// signed out (or without a hosting key) it opens the cloud sign-in window
// instead. Hovering it says why it does not open the dialog.
import QtQuick
import QtQuick.Controls
import "../dialogs"

Item {
    id: basemapButton

    // Whether the map's coordinate system allows basemaps.
    property bool allowed: true
    readonly property bool signedIn: !cloud.anonymous && cloud.hostingKey.length > 0
    readonly property string hint: basemap.initializing
                                   ? qsTr("Initializing basemaps...")
                                   : !signedIn ? qsTr("Changing basemaps is available after logging into the Velmora Cloud account.")
                                               : ""

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    Button {
        id: button
        objectName: "basemapOpenButton"
        anchors.fill: parent
        text: qsTr("BASEMAP")
        enabled: basemapButton.allowed && !basemap.initializing
        // Signed out (or without a hosting key) the click asks for the sign-in.
        onClicked: {
            if (basemapButton.signedIn)
                dialog.open()
            else
                window.openCloudLogin(qsTr("Changing basemaps is available after logging into the Velmora Cloud account."))
        }
    }

    // A disabled button sees no pointer: the hint listens on its frame.
    HoverHandler { id: hover }

    ToolTip {
        objectName: "basemapButtonHint"
        visible: hover.hovered && basemapButton.hint.length > 0
        text: basemapButton.hint
        delay: 300
    }

    BasemapDialog { id: dialog }
}
