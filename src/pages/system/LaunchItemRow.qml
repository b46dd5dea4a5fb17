import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.System

// One launch item: the icon of the application its program lies in, owner, label, signature mark
// and badges, "Im Finder zeigen" and, for the user's own items, "Entfernen …".
RowLayout {
    id: row

    // A LaunchItem record, as the list model gives it; an empty row until one is given.
    property var item: ({ plist: "", label: "", scopeText: "", program: undefined, runsAtLogin: false,
                          keepAlive: false, disabled: false, signerKind: 5, signerText: "", ownerName: "",
                          isReadable: true })
    property bool removable: false
    signal removeRequested(var item)

    // Signature classes: apple 0, developer 1, adhoc 2, unsigned 3, invalid 4, missing 5,
    // unexaminable 6. A file or program that cannot be read is marked as a warning: what runs is
    // unknown.
    readonly property int signerKind: item.signerKind
    readonly property bool unreadable: item.isReadable === false || signerKind === 6
    readonly property string markSymbol: unreadable ? "exclamationmark.triangle.fill"
                                         : signerKind <= 1 ? "checkmark.seal.fill"
                                         : signerKind <= 3 ? "exclamationmark.triangle.fill"
                                         : signerKind === 4 ? "xmark.octagon.fill" : "questionmark.circle"
    readonly property color markColor: unreadable ? Theme.orange
                                       : signerKind <= 1 ? Theme.security : signerKind <= 3 ? Theme.orange
                                       : signerKind === 4 ? Theme.red : Theme.secondaryLabel
    readonly property var bundle: item.program !== undefined ? MacSystemService.appBundle(item.program) : undefined
    readonly property bool isDaemon: item.scopeText === "Systemdienst"

    Layout.fillWidth: true
    spacing: 12

    AppIcon {
        Layout.alignment: Qt.AlignTop
        url: row.bundle !== undefined ? row.bundle : ""
        fallback: row.isDaemon ? "gearshape.2" : "gearshape"
        size: 30
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        spacing: 4

        Text {
            objectName: "launchItemOwner"
            Layout.fillWidth: true
            text: row.item.ownerName
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            font.weight: Font.Medium
            color: Theme.label
            elide: Text.ElideRight
        }
        Text {
            Layout.fillWidth: true
            text: row.item.label
            font.family: Theme.fontFamily
            font.pixelSize: Theme.captionSize
            color: Theme.secondaryLabel
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
        Flow {
            Layout.fillWidth: true
            spacing: 6

            Row {
                objectName: "signerMark"
                spacing: 4
                readonly property string symbol: row.markSymbol
                readonly property color color: row.markColor
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.markSymbol
                    color: row.markColor
                    size: Theme.captionSize
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.item.signerText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.captionSize
                    color: row.markColor
                }
            }
            Badge { visible: row.isDaemon; text: "Systemdienst"; color: Theme.secondaryLabel }
            Badge { visible: row.item.runsAtLogin; text: "Beim Anmelden"; color: Theme.secondaryLabel }
            Badge { visible: row.item.keepAlive; text: "Läuft dauerhaft"; color: Theme.secondaryLabel }
            Badge { visible: row.item.disabled; text: "Ausgeschaltet"; color: Theme.secondaryLabel }
        }
    }
    Item { Layout.minimumWidth: 8; Layout.fillWidth: false }
    RowLayout {
        Layout.alignment: Qt.AlignVCenter
        spacing: 6

        BorderedButton {
            objectName: "revealButton_" + row.item.label
            controlSize: "small"
            symbol: "magnifyingglass"
            tint: Theme.label
            ToolTip.text: "Im Finder zeigen"
            ToolTip.visible: hovered
            ToolTip.delay: 500
            onClicked: MacSystemService.revealInFinder(row.item.plist)
        }
        BorderedButton {
            objectName: "removeButton_" + row.item.label
            visible: row.removable
            controlSize: "small"
            tint: Theme.label
            text: "Entfernen …"
            onClicked: row.removeRequested(row.item)
        }
    }
}
