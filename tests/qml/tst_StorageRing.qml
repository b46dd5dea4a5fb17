import QtQuick
import QtTest
import Clearnook.Ui

TestCase {
    id: test
    name: "StorageRing"
    when: windowShown
    width: 400
    height: 400
    visible: true

    // Colours the same to within 8-bit rounding (texts keep their colour in 8 bits).
    function sameColour(a, b) {
        return Math.abs(a.r - b.r) < 0.004 && Math.abs(a.g - b.g) < 0.004
               && Math.abs(a.b - b.b) < 0.004 && Math.abs(a.a - b.a) < 0.004
    }

    Component {
        id: ring
        StorageRing { width: 200; height: 200; centerValue: "49,7 GB"; centerCaption: "frei" }
    }

    function test_sweepsInFromZero() {
        const r = createTemporaryObject(ring, test, { fraction: 0.5 })
        verify(r.shown < 0.5)
        tryCompare(r, "shown", 0.5, 3000)
        compare(r.fill.fraction, 0.5)
        compare(r.track.fraction, 1)
    }

    function test_followsChanges() {
        const r = createTemporaryObject(ring, test, { fraction: 0.2 })
        tryCompare(r, "shown", 0.2, 3000)
        r.fraction = 0.8
        verify(r.shown < 0.8) // it moves there, it does not jump
        tryVerify(() => r.shown > 0.2, 3000)
        // Retargeted while running (or just after, where a loaded machine skipped the frames).
        r.fraction = 0.4
        tryCompare(r, "shown", 0.4, 3000)
    }

    // What the fill draws: [fraction, empty, full ring, end angle (degrees clockwise from 3 o'clock)].
    function test_fill_data() {
        return [
            { tag: "0", fraction: 0, empty: true, full: false },
            { tag: "negative", fraction: -0.3, empty: true, full: false },
            { tag: "0.0005", fraction: 0.0005, empty: true, full: false },
            { tag: "0.5", fraction: 0.5, empty: false, full: false, end: 90 },
            { tag: "0.95", fraction: 0.95, empty: false, full: false, end: 252 },
            { tag: "0.9999", fraction: 0.9999, empty: false, full: true },
            { tag: "1.3", fraction: 1.3, empty: false, full: true },
        ]
    }

    function test_fill(data) {
        const r = createTemporaryObject(ring, test, { fraction: data.fraction })
        tryCompare(r, "shown", data.fraction, 3000)
        // The fill follows the sweep's last step a moment later on a loaded machine.
        tryCompare(r.fill, "isEmpty", data.empty, 3000)
        tryCompare(r.fill, "isFullRing", data.full, 3000)
        if (data.end !== undefined)
            tryVerify(() => Math.abs(r.fill.endAngle - data.end) < 1e-9, 3000,
                      "end angle " + r.fill.endAngle + " instead of " + data.end)
        // The track is always the whole sunken ring.
        verify(r.track.isFullRing)
        verify(r.track.sunken)
        verify(!r.fill.sunken)
    }

    function test_colours() {
        const r = createTemporaryObject(ring, test, { fraction: 0.5 })
        verify(Qt.colorEqual(r.fill.light, Theme.blended(Theme.accent, true, 0.45)))
        verify(Qt.colorEqual(r.fill.dark, Theme.blended(Theme.accentDeep, false, 0.40)))
        verify(Qt.colorEqual(r.fill.edge, Theme.blended(Theme.accentDeep, false, 0.45)))
        const face = r.fill.faceGradient
        compare(face.length, 3)
        verify(Qt.colorEqual(face[0], Theme.accent) && Qt.colorEqual(face[1], Theme.accentDeep)
               && Qt.colorEqual(face[2], Theme.accent))
        // The track's face is the primary label colour at 6 %, in either appearance.
        verify(Qt.colorEqual(r.track.face, Qt.rgba(0, 0, 0, 0.85 * 0.06)))
        Theme.dark = true
        verify(Qt.colorEqual(r.track.face, Qt.rgba(1, 1, 1, 0.85 * 0.06)))
        Theme.dark = false
    }

    // At one half the right side of the band carries the fill and the left side only the track.
    function test_drawsTheRightHalf() {
        const r = createTemporaryObject(ring, test, { fraction: 0.5 })
        tryCompare(r, "shown", 0.5, 3000)
        waitForRendering(r)
        const image = grabImage(r)
        const right = image.pixel(200 - 9, 100)
        const left = image.pixel(9, 100)
        // The accent fill is far more green and blue than red; the grey track is not.
        verify(right.g - right.r > 0.2, "fill at 3 o'clock")
        verify(Math.abs(left.g - left.r) < 0.1, "only the track at 9 o'clock")
    }

    function test_centre() {
        const r = createTemporaryObject(ring, test, { fraction: 0.5, lineWidth: 20 })
        waitForItemPolished(r)
        compare(r.valueText.text, "49,7 GB")
        compare(r.captionText.text, "frei")
        compare(r.valueText.font.pixelSize, 34)
        verify(sameColour(r.captionText.color, Theme.secondaryLabel))
        // Inset by 1.2 × the line width on every side.
        const inset = r.valueText.mapToItem(r, 0, 0)
        fuzzyCompare(inset.x, 24, 0.5)
        fuzzyCompare(r.valueText.width, 200 - 48, 0.5)
    }

    // In a wide space the ring sits in the centred square of the smaller side.
    function test_nonSquare() {
        const r = createTemporaryObject(ring, test, { width: 300, height: 200, fraction: 0.5 })
        tryCompare(r, "shown", 0.5, 3000)
        waitForRendering(r)
        const image = grabImage(r)
        const band = image.pixel(50 + 200 - 9, 100)
        verify(band.g - band.r > 0.2)
        // Left of the square there is nothing of the ring.
        verify(Qt.colorEqual(image.pixel(20, 100), image.pixel(20, 5)))
    }
}
