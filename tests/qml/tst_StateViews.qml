import QtQuick
import QtTest
import Clearnook.Ui

// ScanningState, EmptyState, PermissionPrompt and PermissionDenied.
TestCase {
    id: test
    name: "StateViews"
    when: windowShown
    width: 600
    height: 500
    visible: true

    // Colours the same to within 8-bit rounding (texts keep their colour in 8 bits).
    function sameColour(a, b) {
        return Math.abs(a.r - b.r) < 0.004 && Math.abs(a.g - b.g) < 0.004
               && Math.abs(a.b - b.b) < 0.004 && Math.abs(a.a - b.a) < 0.004
    }

    Component { id: scanning; ScanningState { width: 500; height: 400; text: "Große Dateien werden gesucht …"; symbol: "doc.zipper"; color: Theme.files } }
    Component { id: empty; EmptyState { width: 500; height: 400; icon: "checkmark.seal"; text: "Nichts gefunden." } }
    Component { id: prompt; PermissionPrompt { width: 500; height: 400; icon: "person.2.circle"; title: "Kontakte"; text: "Zugriff erlauben?"; buttonTitle: "Erlauben" } }
    Component { id: denied; PermissionDenied { width: 500; height: 400 } }

    function centreOf(item, root) {
        const p = item.mapToItem(root, item.width / 2, item.height / 2)
        return p
    }

    function test_scanning() {
        const s = createTemporaryObject(scanning, test)
        waitForItemPolished(s)
        compare(s.tile.size, 64)
        verify(s.tile.isBusy)
        verify(s.tile.pulsing)
        verify(Qt.colorEqual(s.tile.color, Theme.files))
        compare(s.label.text, "Große Dateien werden gesucht …")
        verify(sameColour(s.label.color, Theme.secondaryLabel))
        fuzzyCompare(centreOf(s.tile, s).x, 250, 0.5)
        // Tile and text 14 apart, centred as one block.
        const tileBottom = s.tile.mapToItem(s, 0, s.tile.height).y
        fuzzyCompare(s.label.mapToItem(s, 0, 0).y - tileBottom, 14, 0.5)
        tryCompare(s, "opacity", 1)
    }

    // An empty text keeps the tile at full size, and the view still fills its space.
    function test_emptyText_data() {
        return [{ tag: "scanning", component: scanning }, { tag: "empty", component: empty }]
    }

    function test_emptyText(data) {
        const v = createTemporaryObject(data.component, test, { text: "" })
        waitForItemPolished(v)
        verify(v.tile.size >= 64)
        compare(v.tile.width, v.tile.size)
        fuzzyCompare(centreOf(v.tile, v).x, 250, 0.5)
        compare(v.width, 500)
        compare(v.height, 400)
    }

    function test_empty() {
        const e = createTemporaryObject(empty, test)
        compare(e.tile.size, 72)
        verify(!e.tile.isBusy)
        verify(Qt.colorEqual(e.tile.color, Theme.accent))
        compare(e.label.horizontalAlignment, Text.AlignHCenter)
        // A long text wraps into centred lines inside the padding.
        e.text = "Keine Dateien über 100 MB gefunden. Dein Benutzerordner ist aufgeräumt, und auch in Downloads liegt nichts Großes mehr."
        tryVerify(() => e.label.lineCount > 1)
        verify(e.label.width <= 500 - 2 * 16)
        fuzzyCompare(centreOf(e.label, e).x, 250, 0.5)
    }

    function test_promptCallsItsActionPerPress() {
        let presses = 0
        const p = createTemporaryObject(prompt, test, { action: () => presses++ })
        compare(p.button.text, "Erlauben")
        verify(p.button.prominent)
        compare(p.symbolItem.size, 56)
        verify(sameColour(p.symbolItem.color, Theme.accent))
        compare(p.titleText.font.pixelSize, Theme.title2Size)
        mouseClick(p.button)
        mouseClick(p.button)
        compare(presses, 2)
        verify(p.button.enabled)
    }

    function test_deniedAnchors_data() {
        return [
            { tag: "Fotos", what: "Fotos", anchor: "Privacy_Photos" },
            { tag: "Kontakte", what: "Kontakte", anchor: "Privacy_Contacts" },
            { tag: "other case", what: "fotos", anchor: "Privacy_Contacts" },
            { tag: "trailing blank", what: "Fotos ", anchor: "Privacy_Contacts" },
        ]
    }

    function test_deniedAnchors(data) {
        const d = createTemporaryObject(denied, test, { what: data.what })
        compare(d.anchor, data.anchor)
        compare(d.titleText.text, "Kein Zugriff auf " + data.what)
    }

    function test_denied() {
        const d = createTemporaryObject(denied, test, { what: "Fotos" })
        compare(d.titleText.text, "Kein Zugriff auf Fotos")
        compare(d.symbolItem.name, "hand.raised")
        verify(sameColour(d.symbolItem.color, Theme.warm))
        compare(d.hintText.text, Platform.settingsHint)
        compare(d.button.text, "Einstellungen öffnen")
        verify(d.button.prominent)
    }
}
