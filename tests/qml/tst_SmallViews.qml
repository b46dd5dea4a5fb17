import QtQuick
import QtQuick.Layouts
import QtTest
import Clearnook.Ui

// SymbolIcon, SectionTitle, SelectAllButton and Badge.
TestCase {
    id: test
    name: "SmallViews"
    when: windowShown
    width: 500
    height: 300
    visible: true

    // Colours the same to within 8-bit rounding (texts keep their colour in 8 bits).
    function sameColour(a, b) {
        return Math.abs(a.r - b.r) < 0.004 && Math.abs(a.g - b.g) < 0.004
               && Math.abs(a.b - b.b) < 0.004 && Math.abs(a.a - b.a) < 0.004
    }

    Component { id: symbol; SymbolIcon { } }
    Component { id: selectAll; SelectAllButton { } }
    Component { id: badge; Badge { } }
    Component {
        id: titleInLayout
        ColumnLayout {
            width: 400
            property alias title: title
            SectionTitle { id: title; text: "Programme" }
        }
    }

    function test_symbolGlyphs_data() {
        return [
            { tag: "regular", name: "envelope", filled: false, glyph: "\uF1F0" },
            { tag: "filled form of a tile", name: "envelope", filled: true, glyph: "\uF1EE" },
            { tag: ".fill name", name: "xmark.circle.fill", filled: false, glyph: "\uF159" },
            { tag: "unknown name", name: "no.such.symbol", filled: false, glyph: Icons.fallbackGlyph },
            { tag: "no name", name: "", filled: false, glyph: "" },
        ]
    }

    function test_symbolGlyphs(data) {
        const s = createTemporaryObject(symbol, test, { name: data.name, filled: data.filled, size: 20 })
        compare(s.glyph, data.glyph)
        compare(s.width, 20)
    }

    function test_symbolOnDisc() {
        const s = createTemporaryObject(symbol, test, { name: "trash.circle.fill", size: 30, color: "white", secondaryColor: "red" })
        verify(s.onDisc)
        waitForRendering(s)
        // The disc in the second colour, the glyph in the first.
        const image = grabImage(s)
        const rim = image.pixel(15, 4)
        verify(rim.r > 0.9 && rim.g < 0.1)
    }

    function test_sectionTitle() {
        const l = createTemporaryObject(titleInLayout, test)
        compare(l.title.width, 400)
        compare(l.title.topPadding, 8)
        compare(l.title.font.pixelSize, Theme.title3Size)
        compare(l.title.font.weight, Font.DemiBold)
    }

    function test_selectAll_data() {
        return [
            { tag: "default title", props: {}, text: "Alle auswählen", symbol: "checkmark.circle.fill" },
            { tag: "own title", props: { title: "Alle Duplikate" }, text: "Alle Duplikate", symbol: "checkmark.circle.fill" },
            { tag: "all selected", props: { title: "Alle Duplikate", allSelected: true }, text: "Auswahl aufheben", symbol: "xmark.circle" },
        ]
    }

    function test_selectAll(data) {
        const b = createTemporaryObject(selectAll, test, data.props)
        compare(b.button.text, data.text)
        compare(b.button.symbol, data.symbol)
        compare(b.button.controlSize, "regular")
        verify(!b.button.prominent)
        verify(Qt.colorEqual(b.button.tint, Theme.accent))
        b.compact = true
        compare(b.button.controlSize, "small")
    }

    // Ticking all turns the title into the wider "Auswahl aufheben" without moving anything.
    function test_selectAllKeepsItsWidth() {
        const b = createTemporaryObject(selectAll, test)
        const width = b.implicitWidth
        verify(b.button.implicitWidth <= width)
        b.allSelected = true
        compare(b.implicitWidth, width)
        compare(b.button.width, width)
    }

    function test_selectAllRunsItsActionPerClick() {
        let runs = 0
        const b = createTemporaryObject(selectAll, test, { action: () => runs++ })
        mouseClick(b)
        mouseClick(b)
        compare(runs, 2)
    }

    // Dates and sizes reach the platform's formatters from QML, in local time.
    function test_format() {
        compare(Format.byteText(1500000), "1,5 MB")
        compare(Format.abbreviated(new Date(2024, 11, 14, 9, 5)), "14. Dez. 2024")
        compare(Format.abbreviatedWithTime(new Date(2024, 11, 14, 9, 5)), "14. Dez. 2024, 09:05")
        compare(Format.relative(new Date(2024, 0, 1, 12, 0), new Date(2024, 0, 2, 12, 0)), "gestern")
        verify(Format.relative(new Date()) !== "")
    }

    function test_badge() {
        const b = createTemporaryObject(badge, test, { text: "Systemdienst", color: Theme.gray })
        compare(b.width, b.label.implicitWidth + 14)
        compare(b.height, b.label.implicitHeight + 4)
        compare(b.capsule.radius, b.height / 2)
        verify(Qt.colorEqual(b.capsule.color, Theme.opacity(Theme.gray, 0.12)))
        verify(sameColour(b.label.color, Theme.gray))
        compare(b.label.font.pixelSize, Theme.caption2Size)
        // An empty text still draws a capsule made of the padding.
        b.text = ""
        compare(b.width, 14)
        verify(b.height > 4)
    }
}
