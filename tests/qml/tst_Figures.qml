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

    // A change rolls smoothly: the new figure comes up from a line below over many frames, each
    // a little higher and clearer, while the old one goes up and fades; both end where they
    // belong. Right after the change the new figure is still below its place.
    function test_rollIsSmooth() {
        const figure = createTemporaryObject(numeric, test, { text: "4 %" })
        const incoming = Array.from(figure.children).find(child => child.text === "4 %")
        const leaving = Array.from(figure.children).find(child => child.text !== undefined && child !== incoming)
        const frames = []
        const note = () => frames.push({ y: incoming.y, opacity: incoming.opacity, old: leaving.y })
        incoming.yChanged.connect(note)
        figure.text = "5 %"
        compare(incoming.text, "5 %")
        compare(leaving.text, "4 %")
        verify(incoming.y > figure.height / 2, "at " + incoming.y)
        verify(incoming.opacity < 0.5)
        tryVerify(() => !figure.clip, 5000)
        incoming.yChanged.disconnect(note)
        compare(incoming.y, 0)
        compare(incoming.opacity, 1)
        compare(leaving.opacity, 0)
        fuzzyCompare(leaving.y, -figure.height, 1e-9)
        const places = frames.map(f => f.y)
        verify(frames.length >= 6, "moved " + frames.length + " times: " + places)
        for (let k = 1; k < frames.length; ++k) {
            verify(frames[k].y < frames[k - 1].y, "up: " + places)
            verify(frames[k].opacity >= frames[k - 1].opacity)
            verify(frames[k].old < frames[k - 1].old)
        }
    }

    // Hidden while it rolls, a figure stands at once where it belongs.
    function test_hiddenMidRollStands() {
        const holder = createTemporaryQmlObject("import QtQuick; Item {}", test)
        const figure = createTemporaryObject(numeric, holder, { text: "4 %" })
        figure.text = "5 %"
        verify(figure.clip)
        holder.visible = false
        verify(!figure.clip)
        const shown = Array.from(figure.children).find(child => child.text === "5 %")
        compare(shown.y, 0)
        compare(shown.opacity, 1)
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
