import QtQuick
import QtTest
import Clearnook.Ui

TestCase {
    id: testCase
    name: "TesterBadge"
    when: windowShown
    visible: true
    width: 400
    height: 200

    Component {
        id: badgeComponent
        TesterBadge {}
    }

    function cleanup() {
        Defaults.remove("ClearnookTester")
    }

    function label(badge) {
        for (const text of findTexts(badge))
            return text
        return null
    }

    function findTexts(item) {
        let found = []
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.elide !== undefined && typeof child.text === "string" && child.font.family !== Icons.fontFamily)
                found.push(child)
            found = found.concat(findTexts(child))
        }
        return found
    }

    function test_hiddenWithoutName_data() {
        return [
            { tag: "no stored name", stored: undefined },
            { tag: "stored empty", stored: "" }
        ]
    }

    function test_hiddenWithoutName(data) {
        Defaults.setValue("ClearnookTester", data.stored)
        const badge = createTemporaryObject(badgeComponent, testCase)
        compare(badge.visible, false)
        compare(badge.implicitWidth, 0)
        compare(badge.implicitHeight, 0)
    }

    function test_shownWithName_data() {
        return [
            { tag: "full", compact: false, stored: "Anna", text: "Testversion für Anna – bitte nicht weitergeben", lines: 2 },
            { tag: "compact", compact: true, stored: "Anna", text: "Testversion · Anna", lines: 1 },
            { tag: "blanks only", compact: true, stored: "  ", text: "Testversion ·   ", lines: 1 }
        ]
    }

    function test_shownWithName(data) {
        Defaults.setValue("ClearnookTester", data.stored)
        const badge = createTemporaryObject(badgeComponent, testCase, { compact: data.compact })
        compare(badge.visible, true)
        verify(badge.implicitHeight > 0)
        const text = label(badge)
        compare(text.text, data.text)
        compare(text.maximumLineCount, data.lines)
        verify(Qt.colorEqual(text.color, Theme.orange))
    }

    // A long name is cut, never spread over more lines than the form allows.
    function test_longNameKeepsItsLines_data() {
        return [ { tag: "compact", compact: true, lines: 1 }, { tag: "full", compact: false, lines: 2 } ]
    }

    function test_longNameKeepsItsLines(data) {
        Defaults.setValue("ClearnookTester", "Anna ".repeat(60))
        const badge = createTemporaryObject(badgeComponent, testCase, { compact: data.compact, width: 200 })
        const text = label(badge)
        waitForRendering(badge)
        verify(text.truncated)
        verify(text.lineCount <= data.lines)
    }

    // The badge follows the stored name while it is shown.
    function test_followsTheStoredName() {
        const badge = createTemporaryObject(badgeComponent, testCase, { compact: true })
        compare(badge.visible, false)
        Defaults.setValue("ClearnookTester", "Ben")
        compare(badge.visible, true)
        compare(label(badge).text, "Testversion · Ben")
        Defaults.remove("ClearnookTester")
        compare(badge.visible, false)
    }
}
