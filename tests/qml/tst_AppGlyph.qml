import QtQuick
import QtTest
import Clearnook.Ui

TestCase {
    id: test
    name: "AppGlyph"
    when: windowShown
    width: 300
    height: 300
    visible: true

    Component { id: glyph; AppGlyph { } }

    function test_sizes_data() {
        return [{ tag: "default", size: undefined, edge: 64 }, { tag: "intro", size: 76, edge: 76 }]
    }

    function test_sizes(data) {
        const g = createTemporaryObject(glyph, test, data.size === undefined ? {} : { size: data.size })
        compare(g.width, data.edge)
        compare(g.height, data.edge)
        // The sparkle sits 0.2 of the size right of and above the centre, in the ring's opening.
        const sparkle = findChild(g, "sparkle")
        compare(sparkle.size, 0.25 * data.edge)
        const centre = sparkle.mapToItem(g, sparkle.width / 2, sparkle.height / 2)
        // Centred items snap to whole points.
        fuzzyCompare(centre.x, data.edge * 0.7, 0.5)
        fuzzyCompare(centre.y, data.edge * 0.3, 0.5)
    }

    // The ring is open in its upper-right quarter: white at 6 o'clock, none at 1:30.
    function test_ringOpening() {
        const g = createTemporaryObject(glyph, test, { size: 200 })
        findChild(g, "sparkle").visible = false
        waitForRendering(g)
        const image = grabImage(g)
        const r = 0.26 * 200
        const bottom = image.pixel(100, 100 + r)
        verify(bottom.r > 0.95 && bottom.g > 0.95 && bottom.b > 0.95)
        const gap = image.pixel(100 + r * Math.cos(-Math.PI / 4), 100 + r * Math.sin(-Math.PI / 4))
        verify(gap.r < 0.6)
    }
}
