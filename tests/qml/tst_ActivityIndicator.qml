import QtQuick
import QtTest
import Clearnook.Ui

// The waiting signs step only while seen: not while scrolled out of their page's view, where each
// step would redraw the window for nothing.
TestCase {
    id: test
    name: "ActivityIndicator"
    when: windowShown
    width: 400
    height: 400
    visible: true

    Component {
        id: page
        Flickable {
            width: 300
            height: 200
            contentHeight: 1200
            clip: true
            property alias sign: sign
            property alias tile: tile
            Column {
                Item { width: 10; height: 600 }
                ActivityIndicator { id: sign }
                IconTile { id: tile; symbol: "trash"; isBusy: true }
            }
        }
    }

    function test_scrolledAwaySignsStandStill() {
        const p = createTemporaryObject(page, test)
        verify(!p.sign.turning)
        verify(!p.tile.pulsing)
        p.contentY = 500
        verify(p.sign.turning)
        verify(p.tile.pulsing)
        p.contentY = 1000
        verify(!p.sign.turning)
        verify(!p.tile.pulsing)
        p.contentY = 0
        p.height = 700
        verify(p.sign.turning)
    }

    // Outside any scrolling area a shown sign turns, as before.
    function test_signWithoutScrollingTurns() {
        const sign = createTemporaryQmlObject("import Clearnook.Ui; ActivityIndicator {}", test)
        verify(sign.turning)
        sign.running = false
        verify(!sign.turning)
    }
}
