import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// A stacked bar that splits `total` into coloured categories, with a legend of names and sizes
// under it. `segments` lists StorageSegment objects or plain { name, color, bytes } in display
// order; names are unique within one bar.
ColumnLayout {
    id: root

    property var segments: []
    property double total: 0

    readonly property alias bar: bar
    readonly property alias legend: legend

    Layout.fillWidth: true
    spacing: 14

    // One row per name. The rows stay while only sizes or colours change, so that the bar can
    // spring from the old sizes to the new ones.
    ListModel { id: names }
    function syncNames() {
        const list = segments ? Array.from(segments) : []
        let same = names.count === list.length
        for (let i = 0; same && i < list.length; ++i)
            same = names.get(i).name === list[i].name
        if (same)
            return
        names.clear()
        for (const segment of list)
            names.append({ name: segment.name })
    }
    onSegmentsChanged: syncNames()
    Component.onCompleted: syncNames()

    function segmentAt(index) {
        return segments && index < segments.length ? segments[index] : null
    }

    Item {
        id: bar
        Layout.fillWidth: true
        implicitWidth: 300
        implicitHeight: 14

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Theme.opacity(Theme.label, 0.07)
        }

        // Each sliver shows the part of a pill as wide as the bar that lies under it, cut to its
        // own rectangle: the bar keeps its round ends without a mask, which only some scene
        // renderers draw.
        Item {
            id: slivers
            anchors.fill: parent
            clip: true

            Row {
                spacing: 2
                height: parent.height

                Repeater {
                    model: names

                    Item {
                        id: sliver
                        required property int index
                        required property string name
                        readonly property var segment: root.segmentAt(index)
                        readonly property double bytes: segment ? segment.bytes : 0
                        readonly property color tone: segment ? segment.color : "transparent"
                        // The share of the total springs to a new count (response 0.5 s,
                        // damping fraction 1, in SpringAnimation's 16 ms steps), not to a new
                        // bar width. A total below 1 counts as 1.
                        property real share: bytes / Math.max(root.total, 1)
                        Behavior on share {
                            SpringAnimation { spring: 2.527; damping: 0.402; epsilon: 0.00001 }
                        }

                        objectName: "sliver:" + name
                        visible: bytes > 0
                        width: Math.max(bar.width * share, 3)
                        height: parent.height
                        clip: true

                        Rectangle {
                            x: -sliver.x
                            width: bar.width
                            height: sliver.height
                            radius: height / 2
                            gradient: Gradient {
                                GradientStop { position: 0; color: Theme.blended(sliver.tone, true, 0.12) }
                                GradientStop { position: 1; color: sliver.tone }
                            }
                        }
                    }
                }
            }
        }
    }

    GridLayout {
        id: legend
        Layout.fillWidth: true
        // Adaptive columns of at least 150 points, as many as fit.
        columns: Math.max(1, Math.floor((parent.width + columnSpacing) / (150 + columnSpacing)))
        columnSpacing: 8
        rowSpacing: 8

        Repeater {
            model: names

            RowLayout {
                id: item
                required property int index
                required property string name
                readonly property var segment: root.segmentAt(index)

                objectName: "legend:" + name
                spacing: 8
                Layout.fillWidth: true
                Layout.preferredWidth: 150
                Layout.alignment: Qt.AlignLeft

                Rectangle {
                    implicitWidth: 9
                    implicitHeight: 9
                    radius: 4.5
                    color: item.segment ? item.segment.color : "transparent"
                }
                Text {
                    text: item.name
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.footnoteSize
                    color: Theme.label
                }
                NumericText {
                    objectName: "bytes"
                    Layout.fillWidth: true
                    text: Format.byteText(item.segment ? item.segment.bytes : 0)
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.footnoteSize
                    color: Theme.secondaryLabel
                }
            }
        }
    }
}
