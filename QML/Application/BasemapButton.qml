// The basemap button of a map: opens the basemap dialog. It works only where
// the shown coordinate system allows basemaps, once the list is built and
// while the user is signed in to the cloud account with a hosting key;
// hovering it says why it does not.
import QtQuick
import QtQuick.Controls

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
        enabled: basemapButton.allowed && !basemap.initializing && basemapButton.signedIn
        onClicked: dialog.open()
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
