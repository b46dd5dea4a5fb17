import QtQuick
import QtTest
import Clearnook.Ui

TestCase {
    id: test
    name: "PageScroll"
    when: windowShown
    width: 1500
    height: 600
    visible: true

    Component {
        id: scroll
        PageScroll {
            height: 500
            property alias first: first
            SectionTitle { id: first; text: "Abschnitt" }
            NoteCard { symbol: "info.circle"; title: "Gut zu wissen"; text: "Text" }
        }
    }

    function test_columnWidth_data() {
        return [
            { tag: "wide", width: 1400, section: 932, x: (1400 - 980) / 2 + 24 },
            { tag: "narrow", width: 700, section: 652, x: 24 },
        ]
    }

    function test_columnWidth(data) {
        const s = createTemporaryObject(scroll, test, { width: data.width })
        compare(s.sectionWidth, data.section)
        compare(s.first.width, data.section)
        const at = s.first.mapToItem(s, 0, 0)
        fuzzyCompare(at.x, data.x, 0.5)
        fuzzyCompare(at.y, 24, 0.5)
        compare(s.column.spacing, 16)
    }

    function test_scrollsWhenTaller() {
        const s = createTemporaryObject(scroll, test, { width: 700, height: 60 })
        verify(s.contentHeight > 60)
        compare(s.contentWidth, s.availableWidth)
    }
}
