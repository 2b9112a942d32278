// A one-line field over one setting of a service: it shows the setting's
// value and hands the text back when the user confirms it (Return, or
// leaving the field). Text the user has typed and not confirmed yet stays
// when the setting's value changes meanwhile (the figures of a job's
// preparation landing); once confirmed it becomes the setting, and the field
// shows what the setting then holds.
import QtQuick
import QtQuick.Controls

TextField {
    id: field

    // The setting's value (text or number); undefined shows nothing.
    property var value
    // Typed and not confirmed yet.
    property bool edited: false

    signal committed(string text)

    function valueText() { return field.value !== undefined && field.value !== null ? String(field.value) : "" }

    Component.onCompleted: text = valueText()
    onValueChanged: if (!edited) text = valueText()
    onTextEdited: edited = true
    onEditingFinished: {
        if (!edited)
            return
        edited = false
        committed(text)
        text = valueText()
    }
}
