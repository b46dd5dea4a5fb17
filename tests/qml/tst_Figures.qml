import QtQuick
import QtTest
import Clearnook.Ui

// Figures that change in place: DigitText's digits of equal width, NumericText's roll, and a
// disabled button's grey look.
TestCase {
    id: test
    name: "Figures"
    when: windowShown
    width: 400
    height: 300
    visible: true

    Component { id: digits; DigitText { font.family: Theme.fontFamily; font.pixelSize: Theme.calloutSize } }
    Component { id: numeric; NumericText { font.family: Theme.fontFamily; font.pixelSize: 20 } }
    Component { id: button; BorderedButton { text: "Beenden …" } }

    // Figures whose digits differ in the text font take one width; other characters keep theirs.
    function test_digitsTakeOneWidth_data() {
        return [
            { tag: "ones and eights", a: "111 % CPU", b: "888 % CPU" },
            { tag: "byte texts", a: "1,1 GB", b: "9,8 GB" },
            { tag: "versions", a: "1.11 → 1.12", b: "4.80 → 4.90" }
        ]
    }
    function test_digitsTakeOneWidth(data) {
        const a = createTemporaryObject(digits, test, { text: data.a })
        const b = createTemporaryObject(digits, test, { text: data.b })
        compare(a.implicitWidth, b.implicitWidth)
        verify(a.implicitWidth > 0)
        verify(!a.truncated)
    }

    // Right-aligned in a wider cell, the figure ends at the cell's edge.
    function test_rightAlignedFigureEndsAtTheEdge() {
        const figure = createTemporaryObject(digits, test, { text: "12 % CPU", width: 90,
                                                             horizontalAlignment: Text.AlignRight })
        const row = Array.from(figure.children).find(child => child.visible && child.children.length > 0)
        verify(row)
        fuzzyCompare(row.x + figure.textWidth, 90, 0.01)
    }

    // A version too long for its place is cut off at the end; one that fits keeps equal digits.
    function test_longVersionIsCutOff() {
        const version = createTemporaryObject(digits, test, { text: "123.456.789 → 123.456.790", elides: true })
        verify(version.fits)
        version.width = 40
        verify(!version.fits)
        verify(version.truncated)
    }

    // With equal digits a changing figure keeps its width.
    function test_monospacedNumericTextKeepsItsWidth() {
        const figure = createTemporaryObject(numeric, test, { text: "11 %", monospacedDigits: true })
        const width = figure.implicitWidth
        figure.text = "88 %"
        compare(figure.implicitWidth, width)
    }

    // While a new figure rolls in, the old one is a whole line above it and nothing is drawn
    // outside the line: two figures never stand on top of each other.
    function test_rollNeverOverlaps() {
        const figure = createTemporaryObject(numeric, test, { text: "4 %" })
        figure.text = "5 %"
        const texts = Array.from(figure.children).filter(child => child.text !== undefined)
        compare(texts.length, 2)
        verify(figure.clip)
        for (let i = 0; i < 6; ++i) {
            const lower = Math.max(texts[0].y, texts[1].y)
            const upper = Math.min(texts[0].y, texts[1].y)
            verify(lower - upper >= figure.height - 0.5, "apart by " + (lower - upper))
            wait(50)
        }
        tryVerify(() => !figure.clip)
        compare(figure.shownText, "5 %")
    }

    // A change rolls in a few steps, not one per frame of the display: each step redraws the
    // whole window. The first step comes with the change itself.
    function test_rollTakesFewSteps() {
        const figure = createTemporaryObject(numeric, test, { text: "4 %" })
        // The text that shows the figure takes the new one and rolls in.
        const incoming = Array.from(figure.children).find(child => child.text === "4 %")
        const places = []
        const note = () => places.push(incoming.y)
        incoming.yChanged.connect(note)
        figure.text = "5 %"
        compare(incoming.text, "5 %")
        // Part of the way at once, with the change.
        verify(incoming.y > 0 && incoming.y < figure.height, "at " + incoming.y)
        tryVerify(() => !figure.clip)
        incoming.yChanged.disconnect(note)
        compare(incoming.y, 0)
        compare(incoming.opacity, 1)
        verify(places.length <= 2, "moved " + places.length + " times")
    }

    // Out of sight a change swaps the texts without a roll, and the same text starts none.
    function test_changeWithoutRoll_data() {
        return [
            { tag: "hidden", hidden: true, next: "5 %" },
            { tag: "same text", hidden: false, next: "4 %" }
        ]
    }
    function test_changeWithoutRoll(data) {
        const holder = createTemporaryQmlObject("import QtQuick; Item {}", test)
        const figure = createTemporaryObject(numeric, holder, { text: "4 %" })
        holder.visible = !data.hidden
        figure.text = data.next
        verify(!figure.clip)
        compare(figure.shownText, data.next)
        const shown = Array.from(figure.children).find(child => child.text === data.next)
        compare(shown.y, 0)
        compare(shown.opacity, 1)
    }

    // Disabled, a tinted or filled button turns grey, in dark as in light.
    function test_disabledButtonIsGrey_data() {
        return [
            { tag: "bordered, light", prominent: false, dark: false },
            { tag: "prominent, light", prominent: true, dark: false },
            { tag: "bordered, dark", prominent: false, dark: true },
            { tag: "prominent, dark", prominent: true, dark: true }
        ]
    }
    function test_disabledButtonIsGrey(data) {
        const wasDark = Theme.dark
        Theme.dark = data.dark
        const control = createTemporaryObject(button, test, { prominent: data.prominent, enabled: false })
        compare(String(control.labelColor), String(Theme.tertiaryLabel))
        const fill = control.background.color
        verify(Math.abs(fill.r - fill.g) < 0.01 && Math.abs(fill.g - fill.b) < 0.01, "a grey fill: " + fill)
        control.enabled = true
        verify(String(control.labelColor) !== String(Theme.tertiaryLabel))
        Theme.dark = wasDark
    }
}
