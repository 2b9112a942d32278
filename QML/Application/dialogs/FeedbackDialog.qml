// Product feedback. Signed-in users send the message alone; everyone else
// gives a name and an e-mail address too.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0
import "../../Common"

Window {
    id: feedbackDialog
    objectName: "feedbackDialog"
    title: namespace.applicationTitlePrefix() + qsTr(" - Product feedback")
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    width: 480
    height: 420
    color: Style.background

    readonly property bool signedIn: !cloud.anonymous

    Connections {
        target: report
        function onCloseFeedbackDialog() {
            if (feedbackDialog.visible)
                feedbackDialog.close()
        }
        function onFeedbackMessageChanged(message) {
            if (feedbackMessageField.text !== message)
                feedbackMessageField.text = message
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Style.margin
        spacing: Style.spacing / 2

        Label { text: qsTr("Name"); visible: !feedbackDialog.signedIn }
        TextField {
            objectName: "feedbackNameField"
            Layout.fillWidth: true
            visible: !feedbackDialog.signedIn
            text: report.feedbackName
            onTextEdited: report.feedbackName = text
        }
        Label { text: qsTr("Email"); visible: !feedbackDialog.signedIn }
        TextField {
            objectName: "feedbackEmailField"
            Layout.fillWidth: true
            visible: !feedbackDialog.signedIn
            text: report.feedbackEmail
            onTextEdited: report.feedbackEmail = text
        }
        Label { text: qsTr("Your feedback") }
        ScrollView {
            objectName: "feedbackMessageFrame"
            Layout.fillWidth: true
            Layout.fillHeight: true
            background: FieldFrame { focused: feedbackMessageField.activeFocus }
            TextArea {
                id: feedbackMessageField
                objectName: "feedbackMessageField"
                wrapMode: TextEdit.Wrap
                onTextChanged: report.feedbackMessage = text
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: "feedbackSubmitButton"
                text: qsTr("SUBMIT")
                enabled: (feedbackDialog.signedIn
                          || (report.feedbackName.length > 0 && report.feedbackEmail.length > 0))
                         && report.feedbackMessage.length > 0 && !report.sendingInProgress
                onClicked: { analytics.sendScreen("dialog-feedback-submit"); report.submitFeedback() }
            }
            Button {
                objectName: "feedbackCloseButton"
                text: qsTr("CLOSE")
                onClicked: feedbackDialog.close()
            }
        }
    }
}
