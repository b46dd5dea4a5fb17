import QtQuick
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Uninstall

// One application of the list: its icon, name, when it was last used, and its size.
Rectangle {
    id: row

    // A RemovableApp.
    property var app: ({ url: "", name: "", size: 0, lastUsed: undefined })
    property bool selected: false
    signal clicked()

    objectName: "appRow_" + app.name
    implicitHeight: content.implicitHeight + 4 + 12
    radius: Theme.smallRadius
    color: selected ? Theme.opacity(Theme.accent, 0.22) : area.containsMouse ? Theme.opacity(Theme.label, 0.05) : "transparent"

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 10

        AppIcon {
            url: row.app.url
            fallback: "gearshape.2"
            size: 32
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "appName"
                Layout.fillWidth: true
                text: row.app.name
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
                color: Theme.label
                elide: Text.ElideRight
            }
            Text {
                objectName: "appUsed"
                Layout.fillWidth: true
                text: UninstallPage.usedCaption(row.app.lastUsed)
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryLabel
                elide: Text.ElideRight
            }
        }
        DigitText {
            objectName: "appSize"
            Layout.leftMargin: 4
            text: Format.byteText(row.app.size)
            font.family: Theme.fontFamily
            font.pixelSize: Theme.calloutSize
            color: Theme.secondaryLabel
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: row.clicked()
    }
}
