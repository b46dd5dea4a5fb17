import QtQuick
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.System

// One application with a newer version: icon, name, "installed → latest", where it was found, and
// the button that leads to the update.
RowLayout {
    id: row

    // The AppUpdate shown; empty until a view sets it.
    property var update: ({ appURL: "", name: "", installed: "", latest: "", isAppStore: false })

    Layout.fillWidth: true
    Layout.topMargin: 8
    Layout.bottomMargin: 8
    Layout.leftMargin: 6
    Layout.rightMargin: 6
    spacing: 12

    AppIcon {
        Layout.alignment: Qt.AlignVCenter
        url: row.update.appURL
        fallback: "gearshape.2"
        size: 34
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: 2
        UpdateText {
            objectName: "appName"
            text: row.update.name
            font.weight: Font.Medium
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            DigitText {
                objectName: "versions"
                Layout.fillWidth: false
                Layout.maximumWidth: implicitWidth
                Layout.preferredWidth: Math.min(implicitWidth, row.width * 0.5)
                elides: true
                text: row.update.installed + " → " + row.update.latest
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryLabel
            }
            Badge {
                objectName: "sourceBadge"
                text: row.update.isAppStore ? "App Store" : "Vom Hersteller"
                color: row.update.isAppStore ? Theme.updates : Theme.secondaryLabel
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }
    BorderedButton {
        objectName: "openUpdateButton"
        Layout.alignment: Qt.AlignVCenter
        controlSize: "small"
        text: row.update.isAppStore ? "Im App Store …" : "Öffnen"
        onClicked: MacSystemService.openUpdate(row.update)
    }
}
