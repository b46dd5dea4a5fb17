import QtQuick
import Clearnook.Ui

// One line of text whose digits all take the width of the widest digit, so that a figure in a
// column or a meter keeps its width while it changes. The text font's own digits differ in width
// and Qt 6.4 cannot switch on its tabular digits, so each character gets a cell of its own.
Item {
    id: root

    property string text
    property color color: Theme.label
    property font font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.bodySize })
    property int horizontalAlignment: Text.AlignLeft
    // A text from outside (a version) that does not fit is shown cut off at the end instead.
    property bool elides: false
    readonly property bool fits: !elides || textWidth <= width + 0.5
    readonly property bool truncated: !fits && cutOff.truncated
    readonly property int lineCount: 1

    FontMetrics {
        id: metrics
        font: root.font
    }
    readonly property real digitWidth: Math.max(...Array.from("0123456789", d => metrics.advanceWidth(d)))

    function isDigit(c) {
        return c >= "0" && c <= "9"
    }
    function widthOf(c) {
        return isDigit(c) ? digitWidth : metrics.advanceWidth(c)
    }
    readonly property var characters: Array.from(text)
    readonly property real textWidth: characters.reduce((sum, c) => sum + widthOf(c), 0)

    implicitWidth: Math.ceil(textWidth)
    implicitHeight: Math.ceil(metrics.height)
    baselineOffset: metrics.ascent

    Row {
        visible: root.fits
        x: root.horizontalAlignment === Text.AlignRight ? root.width - root.textWidth
           : root.horizontalAlignment === Text.AlignHCenter ? (root.width - root.textWidth) / 2 : 0
        anchors.verticalCenter: parent.verticalCenter

        Repeater {
            // No cells for a text shown cut off: a hostile version may be very long. One cell per
            // place, not per character: a figure that changes but keeps its length keeps its cells.
            model: root.fits ? root.characters.length : 0
            Text {
                required property int index
                width: root.widthOf(text)
                horizontalAlignment: Text.AlignHCenter
                text: root.characters[index] ?? ""
                textFormat: Text.PlainText
                font: root.font
                color: root.color
            }
        }
    }

    Text {
        id: cutOff
        anchors.fill: parent
        visible: !root.fits
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: root.horizontalAlignment
        text: visible ? root.text : ""
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font: root.font
        color: root.color
    }
}
