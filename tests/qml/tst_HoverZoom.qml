import QtQuick
import QtTest
import Clearnook.Ui

TestCase {
    id: test
    name: "HoverZoom"
    when: windowShown
    width: 400
    height: 200
    visible: true

    Component {
        id: row
        Row {
            property alias zoom: zoom
            property alias neighbour: neighbour
            spacing: 10
            HoverZoom {
                id: zoom
                Rectangle { implicitWidth: 80; implicitHeight: 40; color: "teal" }
            }
            Rectangle { id: neighbour; width: 80; height: 40 }
        }
    }

    function test_zoomsWhileHovered_data() {
        return [{ tag: "default", zoom: undefined, expected: 1.06 }, { tag: "icon", zoom: 1.12, expected: 1.12 }]
    }

    function test_zoomsWhileHovered(data) {
        const r = createTemporaryObject(row, test)
        if (data.zoom !== undefined)
            r.zoom.zoom = data.zoom
        compare(r.zoom.width, 80)
        compare(r.zoom.scale, 1)
        const neighbourX = r.neighbour.x
        mouseMove(r.zoom, 40, 20)
        tryCompare(r.zoom, "hovering", true)
        tryVerify(() => Math.abs(r.zoom.scale - data.expected) < 0.001, 2000)
        // Only the drawing grows: the layout stays.
        compare(r.zoom.width, 80)
        compare(r.neighbour.x, neighbourX)
        mouseMove(test, 300, 180)
        tryCompare(r.zoom, "hovering", false)
        tryVerify(() => Math.abs(r.zoom.scale - 1) < 0.001, 2000)
    }

    function test_notInteractive() {
        const r = createTemporaryObject(row, test)
        r.zoom.interactive = false
        mouseMove(r.zoom, 40, 20)
        wait(300)
        verify(!r.zoom.hovering)
        compare(r.zoom.scale, 1)
    }
}
