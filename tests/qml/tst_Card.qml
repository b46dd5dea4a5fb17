import QtQuick
import QtQuick.Layouts
import QtTest
import Clearnook.Ui

TestCase {
    id: test
    name: "Card"
    when: windowShown
    width: 500
    height: 500
    visible: true

    Component {
        id: cardInLayout
        ColumnLayout {
            width: 420
            property alias card: card
            property alias content: content
            Card {
                id: card
                Rectangle { id: content; width: 100; height: 30 }
            }
        }
    }

    Component {
        id: noteCard
        NoteCard {
            width: 240
            symbol: "lightbulb"
            title: "Tipp für Webmail"
            text: "Liest du deine E-Mails im Browser, liegen sie auf dem Server des Anbieters. Dort lässt sich Platz nur über die Weboberfläche freigeben; Clearnook sieht nur, was Mail auf dem Mac speichert."
        }
    }

    function test_insetAndWidth_data() {
        return [{ tag: "default padding", padding: undefined, inset: 20 }, { tag: "padding 8", padding: 8, inset: 8 }]
    }

    function test_insetAndWidth(data) {
        const layout = createTemporaryObject(cardInLayout, test)
        if (data.padding !== undefined)
            layout.card.padding = data.padding
        waitForItemPolished(layout)
        // Full width of the layout, height from the content.
        compare(layout.card.width, 420)
        compare(layout.card.height, 30 + 2 * data.inset)
        const at = layout.content.mapToItem(layout.card, 0, 0)
        compare(at.x, data.inset)
        compare(at.y, data.inset)
        compare(layout.card.contentItem.width, 420 - 2 * data.inset)
    }

    function test_backgroundFollowsAppearance() {
        const layout = createTemporaryObject(cardInLayout, test)
        waitForRendering(layout)
        const lightImage = grabImage(layout.card)
        const middle = lightImage.pixel(200, 25)
        verify(Qt.colorEqual(middle, Theme.cardBackground))
        Theme.dark = true
        waitForRendering(layout)
        const darkImage = grabImage(layout.card)
        verify(Qt.colorEqual(darkImage.pixel(200, 25), Qt.rgba(30 / 255, 30 / 255, 30 / 255, 1)))
        // The rounded corner leaves the point at the very corner outside the card.
        verify(!Qt.colorEqual(darkImage.pixel(1, 1), Qt.rgba(30 / 255, 30 / 255, 30 / 255, 1)))
        Theme.dark = false
    }

    // A note of several sentences shows all of them, however narrow the card.
    function test_noteShowsAllItsText() {
        const card = createTemporaryObject(noteCard, test)
        const wide = card.height
        verify(card.bodyText.lineCount > 2)
        verify(!card.bodyText.truncated)
        card.width = 160
        tryVerify(() => card.height > wide)
        verify(!card.bodyText.truncated)
        compare(card.tile.size, 36)
        verify(!card.tile.isBusy)
        compare(card.padding, 20)
        compare(card.titleText.font.pixelSize, Theme.headlineSize)
        compare(card.bodyText.font.pixelSize, Theme.calloutSize)
    }
}
