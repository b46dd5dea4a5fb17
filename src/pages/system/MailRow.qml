import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// One large message in the list card: its tick, the mailbox it lies in, subject, sender and date,
// and its size (orange above 20 MB). A click anywhere on the row turns the tick over. The list
// draws the card behind the rows; the rows keep its margin of 12 above the first and below the last.
Item {
    id: row

    required property var message
    property bool checked: false
    property bool first: false
    property bool last: false

    signal toggled()

    readonly property bool emphasised: (message?.size ?? 0) > 20000000
    // A divider below every row but the list's last.
    readonly property bool divided: !last
    readonly property real cardPadding: 12
    readonly property alias checkBox: checkBox
    readonly property alias sizeText: sizeText

    implicitHeight: content.implicitHeight + 16 + (first ? cardPadding : 0) + (last ? cardPadding : 0)

    MouseArea {
        anchors.fill: parent
        onClicked: row.toggled()
    }

    RowLayout {
        id: content
        anchors {
            left: parent.left; right: parent.right; top: parent.top
            leftMargin: row.cardPadding + 6; rightMargin: row.cardPadding + 6
            topMargin: (row.first ? row.cardPadding : 0) + 8
        }
        spacing: 12

        CheckMark {
            id: checkBox
            objectName: "checkBox"
            checked: row.checked
        }
        SymbolIcon {
            objectName: "boxSymbol"
            Layout.preferredWidth: 18
            name: row.message?.box === "sent" ? "paperplane" : "tray"
            color: Theme.secondaryLabel
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "mailSubject"
                Layout.fillWidth: true
                text: row.message?.subject ? row.message.subject : "(Kein Betreff)"
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
                font.weight: Font.Medium
                color: Theme.label
            }
            Text {
                objectName: "mailSender"
                Layout.fillWidth: true
                text: (row.message?.sender ?? "")
                      + (row.message?.date !== undefined ? " · " + Format.abbreviated(row.message.date) : "")
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryLabel
            }
        }
        NumericText {
            id: sizeText
            objectName: "mailSize"
            monospacedDigits: true
            text: Format.byteText(row.message?.size ?? 0)
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            font.weight: row.emphasised ? Font.DemiBold : Font.Normal
            color: row.emphasised ? Theme.orange : Theme.label
        }
    }

    Rectangle {
        objectName: "mailDivider"
        visible: row.divided
        anchors {
            left: parent.left; right: parent.right; bottom: parent.bottom
            leftMargin: row.cardPadding + 40; rightMargin: row.cardPadding
        }
        height: 1
        color: Theme.opacity(Theme.label, 0.1)
    }
}
