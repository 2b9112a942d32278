// The one window for the error service's messages and questions, modal to
// the whole program and centred over the main window. Every way of closing
// it answers: Yes/ok and No by their buttons, anything else (the window's
// close button, Esc outside questions) Cancel.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora 1.0
import "../../Common"

Window {
    id: dialog
    objectName: "messageDialog"
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    visible: false
    color: Style.surface
    // A one-line message's size, which the window has before its first show.
    width: 450
    height: 200

    property int messageType: ErrorService.MessageInfo
    property int icon: ErrorService.MessageDefault
    // The message as given (rich text) and its details (plain text).
    property string text
    property string details
    property int yesButtonPosition: ErrorService.ButtonLeft
    property string yesButtonText: "YES"
    property string noButtonText: "NO"
    readonly property bool question: messageType === ErrorService.MessageQuestion
    readonly property bool yesFirst: yesButtonPosition !== ErrorService.ButtonRight
    // Set once the user answered; a close without it answers Cancel.
    property bool answered: false

    // Raised each time a message or question is put on show.
    signal shown()

    readonly property int bodyWidth: 450 - 60
    readonly property int iconSize: 32

    function iconName() {
        const kind = icon === ErrorService.MessageDefault ? messageType : icon
        if (kind === ErrorService.MessageError) return "error"
        if (kind === ErrorService.MessageQuestion) return "question"
        if (kind === ErrorService.MessageWarning) return "warning"
        return "info"
    }

    // Pictures in a message are never loaded: the text may quote outside data.
    function withoutImages(message) {
        return message.replace(/<img\b[^>]*>/gi, "")
    }

    function show(type, title, message, detailsValue, yesPosition, yesText, noText, iconValue) {
        messageType = type
        dialog.title = title
        text = withoutImages(message)
        details = detailsValue
        yesButtonPosition = yesPosition
        yesButtonText = yesText
        noButtonText = noText
        icon = iconValue
        wrapCheck.checked = true
        answered = false
        fitSize()
        if (transientParent) {
            x = transientParent.x + (transientParent.width - width) / 2
            y = transientParent.y + (transientParent.height - height) / 2
        }
        visible = true
        raise()
        requestActivate()
        shown()
    }

    // The height of the message's first lines (four at most) on screen.
    function messageHeight(lines) {
        return Math.min(lines, 4) * messageMetrics.lineSpacing + messageText.topPadding + messageText.bottomPadding
    }

    // With details at least 600 x 400; otherwise 450 wide and as high as
    // four lines of the message at most, beyond which the window may grow
    // and the message scrolls. Never lower than the title, the message's
    // first lines and the buttons need: the buttons always lie inside.
    function fitSize() {
        minimumWidth = 0; maximumWidth = 16777215; minimumHeight = 0; maximumHeight = 16777215
        if (details.length > 0) {
            minimumWidth = 600; minimumHeight = 400
            width = 600; height = 400
            return
        }
        const lines = Math.max(1, error.getLinesCount(text, messageText.font.family, messageText.font.weight,
                                                      messageText.font.pixelSize, bodyWidth))
        const needed = 2 * Style.margin + header.implicitHeight + messageHeight(lines) + footer.implicitHeight
                       + 2 * Style.spacing
        const wanted = Math.max(80 + Math.min(lines, 4) * 20 + 20 + 80, Math.ceil(needed))
        minimumWidth = 450
        width = 450
        height = wanted
        if (lines <= 4) {
            minimumHeight = wanted
            maximumHeight = wanted
            if (titleMetrics.width <= 450 - 60 - 15 - iconSize)
                maximumWidth = 450
        } else {
            minimumHeight = wanted
        }
    }

    function answer(value) {
        answered = true
        visible = false
        error.setAnswer(value)
    }

    onClosing: function (close) {
        if (!answered) {
            answered = true
            error.setAnswer(ErrorService.Cancel)
        }
    }

    FontMetrics {
        id: messageMetrics
        font: messageText.font
    }

    TextMetrics {
        id: titleMetrics
        font: titleLabel.font
        text: dialog.title
    }

    Shortcut {
        sequence: "Esc"
        enabled: dialog.visible && !dialog.question
        onActivated: dialog.close()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Style.margin
        spacing: Style.spacing

        RowLayout {
            id: header
            spacing: 15
            Layout.fillWidth: true
            Image {
                objectName: "messageIcon"
                source: "qrc:/Assets/Common/Icons/message-" + dialog.iconName() + ".svg"
                sourceSize.width: dialog.iconSize
                sourceSize.height: dialog.iconSize
            }
            Label {
                id: titleLabel
                objectName: "messageTitle"
                Layout.fillWidth: true
                text: dialog.title
                elide: Text.ElideRight
                font.family: Style.titleFontFamily
                font.pixelSize: Style.titleFontSize
                color: Style.text
            }
        }

        // The message takes the height left above the buttons and scrolls
        // when it needs more.
        Flickable {
            id: messageView
            objectName: "messageView"
            Layout.fillWidth: true
            Layout.fillHeight: dialog.details.length === 0
            Layout.preferredHeight: Math.min(messageText.implicitHeight, dialog.messageHeight(4))
            contentWidth: width
            contentHeight: messageText.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            TextEdit {
                id: messageText
                objectName: "messageText"
                width: messageView.width
                // Line feeds of the message are its line breaks.
                text: dialog.text.replace(/\n/g, "<br/>")
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.RichText
                wrapMode: TextEdit.Wrap
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSize
                color: Style.text
                onLinkActivated: function (link) { error.openLink(link) }
            }
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: dialog.details.length > 0
            clip: true
            ScrollBar.vertical: ScrollBar {}
            ScrollBar.horizontal: ScrollBar {}
            TextArea.flickable: TextArea {
                id: detailsText
                objectName: "messageDetails"
                text: dialog.details
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: wrapCheck.checked ? TextEdit.Wrap : TextEdit.NoWrap
                font.family: "monospace"
            }
        }
        CheckBox {
            id: wrapCheck
            objectName: "messageWrapCheck"
            visible: dialog.details.length > 0
            text: qsTr("Wrap text")
            checked: true
        }

        RowLayout {
            id: footer
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: dialog.yesFirst ? "messageYesButton" : "messageNoButton"
                visible: dialog.yesFirst || dialog.question
                text: dialog.yesFirst ? (dialog.question ? dialog.yesButtonText : "ok") : dialog.noButtonText
                onClicked: dialog.answer(dialog.yesFirst ? ErrorService.Yes : ErrorService.No)
            }
            Button {
                objectName: dialog.yesFirst ? "messageNoButton" : "messageYesButton"
                visible: !dialog.yesFirst || dialog.question
                text: dialog.yesFirst ? dialog.noButtonText : (dialog.question ? dialog.yesButtonText : "ok")
                onClicked: dialog.answer(dialog.yesFirst ? ErrorService.No : ErrorService.Yes)
            }
        }
    }
}
