import QtQuick

// The neutral outer container of the overview, contacts and photos pages: its content fills
// it and nothing is added around, so a page inside looks as if it stood alone.
Item {
    id: stack

    property Component content
    readonly property alias item: loader.item

    implicitWidth: loader.implicitWidth
    implicitHeight: loader.implicitHeight

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: stack.content
    }
}
