import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import Clearnook.Ui

TestCase {
    id: test
    name: "StatCard"
    when: windowShown
    width: 700
    height: 500
    visible: true

    Component {
        id: card
        StatCard {
            width: 260
            symbol: "doc.zipper"
            color: Theme.files
            title: "Große Dateien"
            value: "12,3 GB"
            detail: "48 Dateien"
        }
    }

    Component {
        id: cardWithAction
        StatCard {
            id: root
            width: 260
            symbol: "trash"
            title: "Papierkorb"
            value: "1 GB"
            detail: "Leer"
            property int clicks: 0
            BorderedButton { objectName: "action"; text: "Leeren"; onClicked: root.clicks++ }
        }
    }

    Component { id: target; IconTarget { } }
    Component { id: page; Rectangle { objectName: "linked page" } }

    Component {
        id: stack
        StackView {
            width: 600
            height: 400
        }
    }

    function test_texts() {
        const c = createTemporaryObject(card, test)
        compare(c.valueText.text, "12,3 GB")
        compare(c.valueText.font.pixelSize, 30)
        compare(c.valueText.font.weight, Font.Bold)
        compare(c.detailText.text, "48 Dateien")
        compare(c.detailText.maximumLineCount, 2)
        compare(c.icon.size, 40)
        verify(Qt.colorEqual(c.icon.color, Theme.files))
        compare(c.padding, 20)
    }

    // One short line reserves the height of two, so cards side by side are equally tall.
    function test_detailAlwaysTakesTwoLines() {
        const oneLine = createTemporaryObject(card, test)
        const twoLines = createTemporaryObject(card, test, { detail: "Zwischenspeicher deiner Programme, die sich gefahrlos löschen lassen und neu angelegt werden, wenn sie gebraucht werden." })
        waitForItemPolished(oneLine)
        waitForItemPolished(twoLines)
        compare(oneLine.height, twoLines.height)
        compare(twoLines.detailText.lineCount, 2)
        verify(twoLines.detailText.truncated)
    }

    function test_longValueShrinksBeforeItIsCut() {
        const c = createTemporaryObject(card, test, { width: 160 })
        const normalHeight = c.valueText.contentHeight
        c.value = "123.456.789 Dateien"
        tryCompare(c.valueText, "shownText", "123.456.789 Dateien")
        // Shrunk, but to no less than 60 % of 30 points.
        verify(c.valueText.contentHeight < normalHeight)
        verify(c.valueText.contentHeight >= normalHeight * 0.6 - 1)
    }

    function test_busy() {
        const c = createTemporaryObject(card, test)
        verify(!c.busyIndicatorShown)
        c.isBusy = true
        verify(c.busyIndicatorShown)
        verify(c.icon.pulsing)
        c.isBusy = false
        verify(!c.busyIndicatorShown)
        verify(!c.icon.pulsing)
    }

    // Without a target the icon neither zooms nor reacts to clicks.
    function test_staticIcon() {
        const c = createTemporaryObject(card, test)
        verify(!c.iconZoom.interactive)
        mouseMove(c.icon, 20, 20)
        wait(300)
        compare(c.iconZoom.scale, 1)
    }

    function test_actionTarget() {
        let runs = 0
        const t = createTemporaryObject(target, test, { action: () => runs++ })
        const c = createTemporaryObject(card, test, { iconTarget: t })
        verify(c.iconZoom.interactive)
        compare(c.iconZoom.zoom, 1.12)
        mouseClick(c.icon)
        compare(runs, 1)
        mouseClick(c.icon)
        compare(runs, 2)
        mouseMove(c.icon, 20, 20)
        tryVerify(() => Math.abs(c.iconZoom.scale - 1.12) < 0.001, 2000)
    }

    function test_linkTargetOpensInTheStack() {
        const s = createTemporaryObject(stack, test)
        const t = createTemporaryObject(target, test, { link: page })
        s.push(card, { iconTarget: t })
        const c = s.currentItem
        waitForRendering(s)
        mouseClick(c.icon)
        compare(s.depth, 2)
        compare(s.currentItem.objectName, "linked page")
    }

    function test_actionViewZooms() {
        const plain = createTemporaryObject(card, test)
        verify(!plain.actionZoom.visible)
        const c = createTemporaryObject(cardWithAction, test)
        verify(c.actionZoom.visible)
        compare(c.actionZoom.zoom, 1.06)
        const button = findChild(c, "action")
        mouseClick(button)
        compare(c.clicks, 1)
        waitForItemPolished(c)
        waitForItemPolished(plain)
        // The card grows by the action view and the spacing of 14 above it.
        compare(c.height, plain.height + button.height + 14)
    }
}
