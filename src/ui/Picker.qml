import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Clearnook.Ui

// A pop-up button in the platform's look, as wide as its widest row: the chosen row with the
// up-and-down chevrons; clicked (or Space, Return or the arrow keys with the focus on it) it
// opens a menu of the rows with the chosen one ticked. `model` is a list of texts; `activated`
// tells which row the user chose. The label for assistive technology is Accessible.name.
ComboBox {
    id: picker

    // The widest row's text.
    readonly property real widestRow: {
        let widest = 0
        const rows = picker.model || []
        for (let i = 0; i < rows.length; ++i)
            widest = Math.max(widest, metrics.advanceWidth(rows[i]))
        return Math.ceil(widest)
    }

    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize
    leftPadding: 10
    rightPadding: 26
    topPadding: 2
    bottomPadding: 2
    implicitWidth: widestRow + leftPadding + rightPadding

    FontMetrics {
        id: metrics
        font: picker.font
    }

    contentItem: Text {
        text: picker.displayText
        font: picker.font
        color: Theme.label
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    indicator: SymbolIcon {
        x: picker.width - width - 8
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron.up.chevron.down"
        size: 11
        color: Theme.secondaryLabel
    }
    background: Rectangle {
        implicitHeight: 24
        radius: 6
        color: picker.down ? Theme.opacity(Theme.label, 0.1)
                           : Theme.dark ? Theme.opacity(Theme.label, 0.1) : Theme.cardBackground
        border.width: 1
        border.color: Theme.opacity(Theme.label, Theme.dark ? 0.2 : 0.16)

        FocusRing {
            shown: picker.visualFocus
            targetRadius: 6
        }
    }

    // A menu of the rows, the chosen one ticked. The Component is spelt out, as an inline
    // component of the pages needed it in Qt 6.4.
    delegate: Component {
        T.ItemDelegate {
            id: entry
            objectName: "pickerEntry"
            required property int index
            required property string modelData
            width: ListView.view ? ListView.view.width : implicitWidth
            implicitWidth: leftPadding + contentItem.implicitWidth + rightPadding
            implicitHeight: 22
            text: modelData
            font: picker.font
            highlighted: picker.highlightedIndex === index
            leftPadding: 6
            rightPadding: 14

            contentItem: Row {
                spacing: 4
                SymbolIcon {
                    width: 16
                    anchors.verticalCenter: parent.verticalCenter
                    visible: entry.index === picker.currentIndex
                    name: "checkmark"
                    size: 11
                    color: entry.highlighted ? "white" : Theme.label
                }
                Item {
                    width: 16
                    height: 1
                    visible: entry.index !== picker.currentIndex
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.text
                    font: entry.font
                    color: entry.highlighted ? "white" : Theme.label
                }
            }
            background: Rectangle {
                radius: 4
                color: entry.highlighted ? Theme.accent : "transparent"
            }
        }
    }

    popup: T.Popup {
        objectName: picker.objectName !== "" ? picker.objectName + "Menu" : ""
        y: picker.height + 2
        width: Math.max(picker.width, implicitWidth)
        implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
        padding: 5
        contentItem: ListView {
            // The check-mark column, the widest row and the row's padding.
            implicitWidth: picker.widestRow + 6 + 16 + 4 + 14
            implicitHeight: contentHeight
            clip: true
            interactive: false
            model: picker.popup.visible ? picker.delegateModel : null
            currentIndex: picker.highlightedIndex
        }
        background: MenuBackground {}
    }
}
