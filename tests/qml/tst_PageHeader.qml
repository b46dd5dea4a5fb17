import QtQuick
import QtQuick.Controls
import QtTest
import Clearnook.Ui

TestCase {
    id: test
    name: "PageHeader"
    when: windowShown
    width: 1400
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

    readonly property string longExplanation: "Sucht auf der ganzen Festplatte „Macintosh HD“. macOS, Systemdaten und die Programmdaten in der Library bleiben außen vor, Programme und Pakete werden übersprungen."

    // The header of the large-files page, with its four controls.
    Component {
        id: pageLike
        PageHeader {
            symbol: "doc.zipper"
            color: Theme.files
            value: "12,35 GB"
            caption: "in 7 Dateien"
            explanation: test.longExplanation
            Picker { objectName: "scope"; model: ["Meine Ordner", "Macintosh HD"] }
            SelectAllButton { objectName: "selectAll" }
            Picker { objectName: "floor"; model: ["ab 50 MB", "ab 100 MB", "ab 500 MB", "ab 1 GB"] }
            BorderedButton { objectName: "search"; prominent: true; text: "Erneut suchen" }
        }
    }

    function inside(h, item) {
        const at = item.mapToItem(h, 0, 0)
        return at.x >= 0 && at.x + item.width <= h.width + 0.5 && at.y >= 0 && at.y + item.height <= h.height + 0.5
    }

    // While the actions fit beside the texts, they sit at the trailing end of the one row.
    function test_actionsAtTheTrailingEnd_data() {
        return [
            { tag: "short explanation", width: 900, explanation: "Kurz." },
            { tag: "long explanation, wide", width: 1000, explanation: test.longExplanation },
        ]
    }

    function test_actionsAtTheTrailingEnd(data) {
        const h = createTemporaryObject(withActions, test, { width: data.width, explanation: data.explanation })
        waitForItemPolished(h)
        verify(!h.stacked)
        const first = findChild(h, "first")
        const second = findChild(h, "second")
        const secondAt = second.mapToItem(h, 0, 0)
        fuzzyCompare(secondAt.x + second.width, data.width - 24, 0.5)
        verify(h.explanationText.width <= 560)
        fuzzyCompare(first.mapToItem(h, 0, 0).x + first.width + 10, secondAt.x, 0.5)
        // Vertically centred in the row.
        fuzzyCompare(secondAt.y + second.height / 2, h.height / 2, 1)
        // The figure stays at the leading edge, with or without actions.
        const plain = createTemporaryObject(header, test)
        waitForItemPolished(plain)
        compare(h.valueText.mapToItem(h, 0, 0).x, plain.valueText.mapToItem(plain, 0, 0).x)
    }

    // Narrower, the actions move to a row of their own under the texts, aligned with them; the
    // figure, its caption and the explanation's three lines stay whole.
    function test_actionsMoveUnderTheTexts_data() {
        return [
            { tag: "1120-point window", width: 890 },
            { tag: "900-point window", width: 670 },
            { tag: "1400-point window", width: 1170 },
        ]
    }

    function test_actionsMoveUnderTheTexts(data) {
        const h = createTemporaryObject(pageLike, test, { width: data.width })
        waitForItemPolished(h)
        verify(h.stacked)
        const value = h.valueText.mapToItem(h, 0, 0)
        const textsBottom = h.explanationText.mapToItem(h, 0, h.explanationText.height).y
        for (const name of ["scope", "selectAll", "floor", "search"]) {
            const control = findChild(h, name)
            const at = control.mapToItem(h, 0, 0)
            verify(inside(h, control), name + " at " + at.x + "," + at.y + " " + control.width + "×" + control.height + " in " + h.width + "×" + h.height)
            verify(at.y >= textsBottom, name + " at " + at.y + " under " + textsBottom)
        }
        compare(findChild(h, "scope").mapToItem(h, 0, 0).x, value.x)
        // Nothing cut: the caption whole, the explanation on more than one line and at most three.
        verify(!h.captionText.truncated)
        fuzzyCompare(h.captionText.width, h.captionText.implicitWidth, 1)
        verify(h.explanationText.lineCount > 1 && h.explanationText.lineCount <= 3)
        verify(!h.explanationText.truncated)
        verify(h.explanationText.width <= 560)
    }

    // The single row returns once the actions fit beside an explanation of 560 points.
    function test_oneRowWhenWideEnough() {
        const h = createTemporaryObject(pageLike, test, { width: 1400 })
        waitForItemPolished(h)
        verify(!h.stacked)
        const search = findChild(h, "search")
        fuzzyCompare(search.mapToItem(h, 0, 0).x + search.width, 1400 - 24, 0.5)
        compare(h.explanationText.width, 560)
        verify(!h.explanationText.truncated)
        verify(!h.captionText.truncated)
        h.width = 1100
        waitForItemPolished(h)
        verify(h.stacked)
    }

    // Ticking all moves nothing: the select-all button keeps its width.
    function test_selectAllDoesNotMoveTheHeader() {
        const h = createTemporaryObject(pageLike, test, { width: 890 })
        waitForItemPolished(h)
        const search = findChild(h, "search")
        const before = search.mapToItem(h, 0, 0)
        findChild(h, "selectAll").allSelected = true
        waitForItemPolished(h)
        const after = search.mapToItem(h, 0, 0)
        compare(after.x, before.x)
        compare(after.y, before.y)
    }

    // An explanation cut after three lines shows its full text as a tool tip.
    function test_cutExplanationHasATooltip() {
        const h = createTemporaryObject(header, test, {
            explanation: "Ein sehr langer Erklärungstext, der mehr als drei Zeilen füllen würde. ".repeat(8)
        })
        waitForItemPolished(h)
        verify(h.explanationText.truncated)
        mouseMove(h.explanationText, 20, 5)
        tryVerify(() => h.explanationText.ToolTip.visible, 3000)
        compare(h.explanationText.ToolTip.text, h.explanation)
        mouseMove(h, 2, 2)
        // A whole explanation has none.
        const whole = createTemporaryObject(header, test, { y: 200 })
        waitForItemPolished(whole)
        mouseMove(whole.explanationText, 10, 5)
        wait(800)
        verify(!whole.explanationText.ToolTip.visible)
    }

    function test_busyPulsesTheTile() {
        const h = createTemporaryObject(header, test, { isBusy: true })
        verify(h.icon.pulsing)
        h.isBusy = false
        verify(!h.icon.pulsing)
    }
}
