import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// One titled group of a system page: the title, a note below it and a card holding the rows.
ColumnLayout {
    id: section

    property string title
    property string note
    default property alias content: rows.data

    Layout.fillWidth: true
    spacing: 8

    SectionTitle {
        text: section.title
    }
    Text {
        Layout.fillWidth: true
        text: section.note
        font.family: Theme.fontFamily
        font.pixelSize: Theme.calloutSize
        color: Theme.secondaryLabel
        wrapMode: Text.Wrap
    }
    Card {
        Layout.fillWidth: true
        padding: 16

        ColumnLayout {
            id: rows
            width: parent.width
            spacing: 12
        }
    }
}
