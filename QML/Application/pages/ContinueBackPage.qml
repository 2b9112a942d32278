// Not built yet: an empty page that keeps its place in the page stack.
import QtQuick

Item {
    objectName: "ContinueBackPage"
}
