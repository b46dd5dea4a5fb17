import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// Shown after access to a protected store was refused: names the store (`what`, "Fotos" or
// "Kontakte") and opens the matching privacy settings.
Item {
    id: root

    property string what

    // Only the exact name "Fotos" leads to the photo library's pane.
    readonly property string anchor: what === "Fotos" ? "Privacy_Photos" : "Privacy_Contacts"
    readonly property alias symbolItem: symbol
    readonly property alias titleText: titleText
    readonly property alias hintText: hintText
    readonly property alias button: button
    readonly property real padding: 28

    Layout.fillWidth: true
    Layout.fillHeight: true
    implicitWidth: column.implicitWidth + 2 * padding
    implicitHeight: column.implicitHeight + 2 * padding

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(implicitWidth, Math.max(0, root.width - 2 * root.padding))
        spacing: 18

        SymbolIcon {
            id: symbol
            Layout.alignment: Qt.AlignHCenter
            name: "hand.raised"
            size: 56
            color: Theme.warm
        }
        Text {
            id: titleText
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: column.width
            text: "Kein Zugriff auf " + root.what
            font.family: Theme.fontFamily
            font.pixelSize: Theme.title2Size
            font.weight: Font.Bold
            color: Theme.label
            wrapMode: Text.Wrap
        }
        Text {
            id: hintText
            Layout.fillWidth: true
            text: Platform.settingsHint
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            color: Theme.secondaryLabel
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        BorderedButton {
            id: button
            objectName: "openSettingsButton"
            Layout.alignment: Qt.AlignHCenter
            text: "Einstellungen öffnen"
            prominent: true
            onClicked: Platform.openPrivacySettings(root.anchor)
        }
    }
}
