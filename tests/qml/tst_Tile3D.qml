import QtQuick
import QtTest
import Clearnook.Ui

TestCase {
    id: test
    name: "Tile3D"
    when: windowShown
    width: 400
    height: 400
    visible: true

    Component { id: tile; Tile3D { symbol: "trash" } }
    Component { id: iconTile; IconTile { symbol: "trash" } }
    Component { id: sidebarTile; SidebarTile { symbol: "trash"; color: Theme.files } }

    function test_measures_data() {
        return [
            { tag: "sidebar 22", size: 22, outer: 5.72, bevel: 2.42, inner: 3.784, hairline: 0.5, symbol: 10.12, shadow: 0.5 },
            { tag: "icon 40", size: 40, outer: 10.4, bevel: 4.4, inner: 6.88, hairline: 0.5, symbol: 18.4, shadow: 0.72 },
            { tag: "empty state 72", size: 72, outer: 18.72, bevel: 7.92, inner: 12.384, hairline: 0.864, symbol: 33.12, shadow: 1.296 },
            // The inner corner never goes below 0.06 of the size.
            { tag: "floor", size: 10, outer: 2.6, bevel: 1.1, inner: 1.72, hairline: 0.5, symbol: 4.6, shadow: 0.5 },
        ]
    }

    function test_measures(data) {
        const t = createTemporaryObject(tile, test, { size: data.size })
        compare(t.width, data.size)
        compare(t.height, data.size)
        fuzzyCompare(t.outerRadius, data.outer, 1e-9)
        fuzzyCompare(t.bevelWidth, data.bevel, 1e-9)
        fuzzyCompare(t.innerRadius, data.inner, 1e-9)
        verify(t.innerRadius >= 0.06 * data.size - 1e-9)
        fuzzyCompare(t.hairline, data.hairline, 1e-9)
        fuzzyCompare(t.symbolSize, data.symbol, 1e-9)
        fuzzyCompare(t.shadowOffset, data.shadow, 1e-9)
    }

    function test_variants() {
        const i = createTemporaryObject(iconTile, test)
        compare(i.size, 40)
        compare(i.isBusy, false)
        const s = createTemporaryObject(sidebarTile, test)
        compare(s.size, 22)
        compare(s.isBusy, false)
        verify(Qt.colorEqual(s.color, Theme.files))
        compare(createTemporaryObject(tile, test).size, 22)
    }

    function test_shadowIsTheDarkenedColour() {
        const t = createTemporaryObject(tile, test, { color: Theme.caches })
        const expected = Theme.opacity(Theme.blended(Theme.caches, false, 0.45), 0.8)
        verify(Qt.colorEqual(t.shadowColor, expected))
    }

    function test_busyPulsesTheSymbolOnly() {
        const t = createTemporaryObject(tile, test, { size: 64 })
        verify(!t.pulsing)
        t.isBusy = true
        verify(t.pulsing)
        wait(300)
        compare(t.width, 64)
        t.isBusy = false
        verify(!t.pulsing)
        compare(t.width, 64)
        compare(t.outerRadius, 64 * 0.26)
    }

    // The pulse is smooth: the symbol fades from full down to 30 % and back up over many frames,
    // starting from full, not dropping at once; it keeps going while busy and ends at full.
    function test_pulseFadesSmoothly() {
        const t = createTemporaryObject(tile, test, { size: 64 })
        const symbolLayer = Array.from(t.children)[1]
        compare(symbolLayer.opacity, 1)
        const frames = []
        const note = () => frames.push(symbolLayer.opacity)
        symbolLayer.opacityChanged.connect(note)
        t.isBusy = true
        verify(symbolLayer.opacity > 0.9, "at " + symbolLayer.opacity)
        // Down and up again, then into the next round: the pulse does not stop by itself.
        tryVerify(() => {
            const low = frames.findIndex(o => o < 0.32)
            return low >= 0 && frames.slice(low).some(o => o > 0.98)
                    && frames.slice(low).some((o, k, rest) => k > 0 && o < rest[k - 1] && rest[k - 1] > 0.98)
        }, 10000)
        symbolLayer.opacityChanged.disconnect(note)
        verify(t.pulsing)
        // The first round: down to its lowest frame, then up to full again.
        const dim = frames.findIndex(o => o < 0.32)
        const end = dim + frames.slice(dim).findIndex(o => o > 0.98)
        const round = frames.slice(0, end + 1)
        const low = round.indexOf(Math.min(...round))
        const down = round.slice(0, low + 1)
        const up = round.slice(low)
        // Many frames each way, each a little further the same way.
        verify(down.length >= 8, "down in " + down.length + " frames: " + down)
        verify(up.length >= 8, "up in " + up.length + " frames: " + up)
        for (let k = 1; k < down.length; ++k)
            verify(down[k] <= down[k - 1], "down: " + down)
        for (let k = 1; k < up.length; ++k)
            verify(up[k] >= up[k - 1], "up: " + up)
        verify(Math.min(...frames) >= 0.3 - 1e-6)
        t.isBusy = false
        verify(!t.pulsing)
        compare(symbolLayer.opacity, 1)
    }

    // Nor a hidden window's: closed to the menu bar, it pulses no more, and again once shown.
    function test_hiddenWindowStopsThePulse() {
        const t = createTemporaryObject(tile, test, { isBusy: true })
        const window = t.Window.window
        verify(window !== null)
        verify(t.pulsing)
        window.hide()
        verify(!t.pulsing)
        window.show()
        tryVerify(() => window.visible)
        verify(t.pulsing)
        waitForRendering(test)
    }

    // A hidden page's busy tile must not keep the window drawing every frame.
    function test_hiddenTileDoesNotPulse() {
        const holder = createTemporaryQmlObject("import QtQuick; Item { visible: false }", test)
        const t = createTemporaryObject(tile, holder, { isBusy: true })
        verify(!t.pulsing)
        holder.visible = true
        verify(t.pulsing)
        holder.visible = false
        verify(!t.pulsing)
    }

    // The body is lit from the top-left: its left rim is lighter than its right one, its top-left
    // corner lighter than its bottom-right one.
    function test_lighting() {
        const t = createTemporaryObject(tile, test, { size: 120, color: Theme.files, symbol: "" })
        waitForRendering(t)
        const grabbed = grabImage(t)
        const lightness = (x, y) => {
            const c = grabbed.pixel(x, y)
            return c.r + c.g + c.b
        }
        const rim = 120 * 0.11 / 2
        verify(lightness(rim, 60) > lightness(120 - rim, 60))
        verify(lightness(rim + 4, rim + 4) > lightness(120 - rim - 4, 120 - rim - 4))
        // The face is darker at its bottom than at its top.
        verify(lightness(60, 20) > lightness(60, 100))
    }
}
