// The look shared by the main window and its windows: colours, the font
// family and sizes. Open Sans comes from the system (Debian's
// fonts-open-sans) or, when missing, from the program's resources; the
// titles' face falls back to it too. Emoji in any text are drawn by the
// system's colour emoji font through fontconfig's fallback.
pragma Singleton
import QtQuick

QtObject {
    readonly property string fontFamily: "Open Sans"
    readonly property string titleFontFamily: Qt.fontFamilies().indexOf("Ubuntu") >= 0 ? "Ubuntu" : fontFamily

    readonly property int fontSize: 13
    readonly property int smallFontSize: 11
    readonly property int titleFontSize: 18
    readonly property int headlineFontSize: 32

    readonly property color background: "#f4f6f8"
    readonly property color surface: "#ffffff"
    readonly property color border: "#c9d1d9"
    readonly property color text: "#1f2933"
    readonly property color mutedText: "#52606d"
    readonly property color accent: "#1d3557"
    readonly property color accentLight: "#457b9d"
    readonly property color error: "#d64545"

    readonly property int spacing: 12
    readonly property int margin: 16
}
