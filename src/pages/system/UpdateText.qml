import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// One line of the updates page. Names and versions come from outside (bundles, the web), so they
// are shown as plain text and cut off at the end; the page's own hints (`whole`) wrap and are
// shown in full.
Text {
    property bool whole: false

    Layout.fillWidth: true
    textFormat: Text.PlainText
    maximumLineCount: whole ? 100 : 1
    elide: whole ? Text.ElideNone : Text.ElideRight
    wrapMode: whole ? Text.Wrap : Text.NoWrap
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize
    color: Theme.label
}
