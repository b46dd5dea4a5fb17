import QtQuick
import QtTest
import Clearnook.Ui

TestCase {
    id: test
    name: "PageHeader"
    when: windowShown
    width: 1000
    height: 400
    visible: true

    // Colours the same to within 8-bit rounding (texts keep their colour in 8 bits).
    function sameColour(a, b) {
        return Math.abs(a.r - b.r) < 0.004 && Math.abs(a.g - b.g) < 0.004
               && Math.abs(a.b - b.b) < 0.004 && Math.abs(a.a - b.a) < 0.004
    }

    Component {
        id: header
        PageHeader {
            width: 900
            symbol: "doc.zipper"
            color: Theme.files
            value: "12,3 GB"
            caption: "in 48 Dateien"
            explanation: "Die größten Dateien in deinem Benutzerordner."
        }
    }

    Component {
        id: withActions
        PageHeader {
            width: 900
            symbol: "shippingbox"
            value: "1 GB"
            caption: "Caches"
            explanation: "Kurz."
            BorderedButton { objectName: "first"; text: "Suchen" }
            BorderedButton { objectName: "second"; text: "Löschen" }
        }
    }

    function test_layout() {
        const h = createTemporaryObject(header, test)
        waitForItemPolished(h)
        compare(h.icon.size, 56)
        const tile = h.icon.mapToItem(h, 0, 0)
        compare(tile.x, 24)
        // 20 above and below the row, whose items are centred vertically.
        verify(h.height >= 56 + 40)
        fuzzyCompare(tile.y, (h.height - 56) / 2, 0.5)
        const value = h.valueText.mapToItem(h, 0, 0)
        compare(value.x, 24 + 56 + 18)
        compare(h.valueText.font.pixelSize, 32)
        compare(h.captionText.font.pixelSize, Theme.title3Size)
        verify(sameColour(h.captionText.color, Theme.secondaryLabel))
        // The caption shares the figure's baseline, 8 points after it.
        const caption = h.captionText.mapToItem(h, 0, 0)
        fuzzyCompare(caption.y + h.captionText.baselineOffset, value.y + h.valueText.baselineOffset, 1)
        fuzzyCompare(caption.x, value.x + h.valueText.width + 8, 0.5)
    }

    function test_explanationStopsAfterThreeLines() {
        const h = createTemporaryObject(header, test, {
            explanation: "Ein sehr langer Erklärungstext, der mehr als drei Zeilen füllen würde. ".repeat(8)
        })
        verify(h.explanationText.width <= 560)
        compare(h.explanationText.lineCount, 3)
        verify(h.explanationText.truncated)
    }

    // A long explanation in a narrow header gives way to the actions, which stay inside.
    function test_actionsAtTheTrailingEnd_data() {
        return [
            { tag: "short explanation", width: 900, explanation: "Kurz." },
            { tag: "long explanation, narrow", width: 700, explanation: "Die größten Dateien in deinem Benutzerordner. Wähle aus, was weg kann – alles wandert zuerst in den Papierkorb." },
        ]
    }

    function test_actionsAtTheTrailingEnd(data) {
        const h = createTemporaryObject(withActions, test, { width: data.width, explanation: data.explanation })
        waitForItemPolished(h)
        const first = findChild(h, "first")
        const second = findChild(h, "second")
        const secondAt = second.mapToItem(h, 0, 0)
        fuzzyCompare(secondAt.x + second.width, data.width - 24, 0.5)
        verify(h.explanationText.width <= 560)
        fuzzyCompare(first.mapToItem(h, 0, 0).x + first.width + 10, secondAt.x, 0.5)
        // The figure stays at the leading edge, with or without actions.
        const plain = createTemporaryObject(header, test)
        waitForItemPolished(plain)
        compare(h.valueText.mapToItem(h, 0, 0).x, plain.valueText.mapToItem(plain, 0, 0).x)
    }

    function test_busyPulsesTheTile() {
        const h = createTemporaryObject(header, test, { isBusy: true })
        verify(h.icon.pulsing)
        h.isBusy = false
        verify(!h.icon.pulsing)
    }
}
