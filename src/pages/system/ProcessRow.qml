import QtQuick
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.System

// One application group of the speed page: icon, name and process count, processor and memory
// figures, and "Beenden …", which keeps its place when the group cannot be quit.
RowLayout {
    id: row

    // A ProcessGroup record; an empty row until one is given.
    property var group: ({ key: "", name: "", bundleURL: undefined, memory: 0, cpu: 0, count: 0 })
    property bool quittable: false
    signal quitRequested(var group)

    readonly property int cpuShown: group.cpu < 0 ? -Math.round(-group.cpu) : Math.round(group.cpu)
    readonly property alias cpuText: cpuText
    readonly property alias quitButton: quitButton

    Layout.fillWidth: true
    spacing: 12

    AppIcon {
        url: row.group.bundleURL !== undefined ? row.group.bundleURL : ""
        fallback: "terminal"
        size: 28
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 1
        Text {
            Layout.fillWidth: true
            text: row.group.name
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            font.weight: Font.Medium
            color: Theme.label
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "processCount"
            visible: row.group.count >= 2
            text: row.group.count + " Prozesse"
            font.family: Theme.fontFamily
            font.pixelSize: Theme.captionSize
            color: Theme.secondaryLabel
        }
    }
    DigitText {
        id: cpuText
        objectName: "processCpu"
        Layout.preferredWidth: 90
        horizontalAlignment: Text.AlignRight
        text: row.cpuShown + " % CPU"
        font.family: Theme.fontFamily
        font.pixelSize: Theme.calloutSize
        // Unrounded: 50.4 shows 50 in orange.
        color: row.group.cpu > 50 ? Theme.orange : Theme.secondaryLabel
    }
    DigitText {
        objectName: "processMemory"
        Layout.preferredWidth: 90
        horizontalAlignment: Text.AlignRight
        text: Format.byteText(row.group.memory)
        font.family: Theme.fontFamily
        font.pixelSize: Theme.calloutSize
        font.weight: Font.DemiBold
        color: Theme.label
    }
    BorderedButton {
        id: quitButton
        objectName: "quitGroupButton_" + row.group.name
        controlSize: "small"
        tint: Theme.label
        text: "Beenden …"
        enabled: row.quittable
        // Invisible but in place, so that the columns stay aligned.
        opacity: row.quittable ? 1 : 0
        onClicked: row.quitRequested(row.group)
    }
}
