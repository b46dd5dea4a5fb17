import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.System

// One finding of the malware check: its icon, name and level, the reasons, the path, and
// "Im Finder zeigen" and, where the item may be moved, "Entfernen …".
RowLayout {
    id: row

    // A Finding record, as the list model gives it.
    property var finding: ({ url: "", name: "", reasons: [], levelValue: 0, isApp: false, canTrash: false })
    signal removeRequested(var finding)

    readonly property int level: finding.levelValue
    readonly property string badgeText: level === 2 ? "Verdächtig" : level === 1 ? "Ansehen" : "Hinweis"
    readonly property color badgeColor: level === 2 ? Theme.red : level === 1 ? Theme.orange : Theme.secondaryLabel

    Layout.fillWidth: true
    spacing: 12

    AppIcon {
        objectName: "findingIcon"
        Layout.alignment: Qt.AlignTop
        // A launch item always shows the symbol, never its property list's icon.
        url: row.finding.isApp ? row.finding.url : ""
        fallback: "doc.badge.gearshape"
        size: 34
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        spacing: 4

        RowLayout {
            id: nameRow
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "findingName"
                // As wide as the name, shortened only when the badge would not fit beside it.
                Layout.preferredWidth: Math.min(implicitWidth, nameRow.width - badge.implicitWidth - nameRow.spacing)
                text: row.finding.name
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
                font.weight: Font.DemiBold
                color: Theme.label
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
            Badge {
                id: badge
                objectName: "findingBadge"
                text: row.badgeText
                color: row.badgeColor
            }
            Item { Layout.fillWidth: true }
        }
        Repeater {
            model: row.finding.reasons
            delegate: Text {
                required property string modelData
                objectName: "findingReason"
                Layout.fillWidth: true
                text: modelData
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: Theme.calloutSize
                color: Theme.secondaryLabel
            }
        }
        // The path shortened in the middle; clicked, it shows whole for selecting.
        TextInput {
            id: pathText
            objectName: "findingPath"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            clip: true
            text: activeFocus ? row.finding.url : pathMetrics.elidedText
            font: pathMetrics.font
            color: Theme.tertiaryLabel
            selectionColor: Theme.accent
            TextMetrics {
                id: pathMetrics
                text: row.finding.url
                elide: Qt.ElideMiddle
                elideWidth: pathText.width
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
            }
        }
    }
    Item { Layout.minimumWidth: 8; implicitWidth: 8 }
    ColumnLayout {
        Layout.alignment: Qt.AlignTop
        spacing: 6

        BorderedButton {
            objectName: "revealButton"
            Layout.alignment: Qt.AlignRight
            controlSize: "small"
            tint: Theme.label
            text: "Im Finder zeigen"
            onClicked: MacSystemService.revealInFinder(row.finding.url)
        }
        BorderedButton {
            objectName: "removeButton"
            Layout.alignment: Qt.AlignRight
            visible: row.finding.canTrash
            controlSize: "small"
            tint: Theme.red
            text: "Entfernen …"
            onClicked: row.removeRequested(row.finding)
        }
    }
}
