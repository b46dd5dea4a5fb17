import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// One line of the updates page: names and versions come from outside (bundles, the web), so they
// are shown as plain text and cut off at the end.
Text {
    Layout.fillWidth: true
    textFormat: Text.PlainText
    maximumLineCount: 1
    elide: Text.ElideRight
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize
    color: Theme.label
}
