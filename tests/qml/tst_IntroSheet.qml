import QtQuick
import QtTest
import Clearnook.Ui

TestCase {
    id: testCase
    name: "IntroSheet"
    when: windowShown
    visible: true
    width: 900
    height: 700

    Component {
        id: sheetComponent
        IntroSheet {
            anchors.fill: parent
        }
    }

    function init() {
        Defaults.remove("introGesehen")
    }

    function cleanup() {
        Defaults.remove("introGesehen")
    }

    function popupOf(sheet) {
        const popup = findChild(sheet, "introPopup")
        verify(popup, "introPopup")
        return popup
    }

    // The scroll view of the sheet's points, laid out.
    function flickableOf(popup) {
        waitForRendering(popup.contentItem)
        return findChild(popup.contentItem, "introScroll").contentItem
    }

    // The texts of the visible Text items below `item`, in the order they are laid out.
    function texts(item) {
        let found = []
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible)
                continue
            if (child.elide !== undefined && typeof child.text === "string" && child.font.family !== Icons.fontFamily)
                found.push(child.text)
            found = found.concat(texts(child))
        }
        return found
    }

    function test_pointsOfTheEdition_data() {
        return [
            { tag: "direct", store: false,
              titles: ["Sicher aufräumen", "Große Dateien, Caches, Papierkorb", "Schutz & Tempo",
                       "Fotos aufräumen", "Kontakte zusammenführen"],
              absent: ["Große und doppelte Dateien"],
              privacy: "Alles passiert auf deinem Mac. Nur die Update-Suche fragt bei Apple, den Herstellern und GitHub nach Versionsnummern." },
            { tag: "store", store: true,
              titles: ["Sicher aufräumen", "Große und doppelte Dateien", "Fotos aufräumen", "Kontakte zusammenführen"],
              absent: ["Große Dateien, Caches, Papierkorb", "Schutz & Tempo"],
              privacy: "Alles passiert nur auf deinem Mac. Nichts wird hochgeladen." }
        ]
    }

    function test_pointsOfTheEdition(data) {
        const sheet = createTemporaryObject(sheetComponent, testCase, { storeEdition: data.store })
        const popup = popupOf(sheet)
        tryCompare(popup, "opened", true)
        const shown = texts(popup.contentItem)

        compare(shown[0], "Willkommen bei Clearnook")
        compare(shown[1], "Mehr Platz – ohne Risiko. Kurz vorweg, was die App kann:")
        let last = 1
        for (const title of data.titles) {
            const at = shown.indexOf(title)
            verify(at > last, title)
            last = at
        }
        for (const title of data.absent)
            compare(shown.indexOf(title), -1, title)
        compare(shown[shown.length - 2], data.privacy)
        compare(shown[shown.length - 1], "Los geht’s")
        // The button is pinned under the scrolling points.
        verify(findChild(findChild(popup.contentItem, "introScroll"), "introStart") === null)
        verify(shown.indexOf("Findet doppelte und sehr ähnliche Fotos, sammelt Bildschirmfotos und zeigt große Videos. Gelöschtes liegt zuerst 30 Tage in „Zuletzt gelöscht“.") > 0)
    }

    // Neither the Escape key nor a click beside the sheet closes it.
    function test_onlyTheStartButtonCloses() {
        const sheet = createTemporaryObject(sheetComponent, testCase)
        const popup = popupOf(sheet)
        tryCompare(popup, "opened", true)

        keyClick(Qt.Key_Escape)
        mouseClick(testCase, 5, 5)
        wait(50)
        compare(popup.visible, true)
        compare(Defaults.contains("introGesehen"), false)

        // The start button is in sight without scrolling.
        mouseClick(findChild(popup.contentItem, "introStart"))
        compare(Defaults.value("introGesehen", false), true)
        tryCompare(popup, "visible", false)

        // It stays closed on a later start.
        const later = createTemporaryObject(sheetComponent, testCase)
        wait(50)
        compare(popupOf(later).visible, false)
    }

    function test_longContentScrollsFromTheTop() {
        const sheet = createTemporaryObject(sheetComponent, testCase)
        const popup = popupOf(sheet)
        tryCompare(popup, "opened", true)
        compare(popup.width, 540)
        compare(popup.height, 620)
        const flick = flickableOf(popup)
        verify(flick.contentHeight > flick.height)
        compare(flick.contentY, 0)
    }

    // The start button is pinned under the points, in sight at once; Return presses it.
    function test_startButtonInSightAndReturnPressesIt() {
        const sheet = createTemporaryObject(sheetComponent, testCase)
        const popup = popupOf(sheet)
        tryCompare(popup, "opened", true)
        const flick = flickableOf(popup)
        compare(flick.contentY, 0)
        const start = findChild(popup.contentItem, "introStart")
        const at = start.mapToItem(popup.contentItem, 0, 0)
        verify(at.y > 0 && at.y + start.height <= popup.height)
        // Below the scrolling points, not inside them.
        verify(at.y >= flick.mapToItem(popup.contentItem, 0, flick.height).y)

        keyClick(Qt.Key_Return)
        compare(Defaults.value("introGesehen", false), true)
        tryCompare(popup, "visible", false)
    }

    // In a window lower than 660 points the sheet takes the window's height less 40.
    function test_heightFollowsALowWindow_data() {
        return [
            { tag: "600", window: 600, sheet: 560 },
            { tag: "659", window: 659, sheet: 619 },
            { tag: "700", window: 700, sheet: 620 },
        ]
    }

    function test_heightFollowsALowWindow(data) {
        const window = testCase.Window.window
        const height = window.height
        window.height = data.window
        const sheet = createTemporaryObject(sheetComponent, testCase)
        const popup = popupOf(sheet)
        tryCompare(popup, "opened", true)
        compare(popup.height, data.sheet)
        const start = findChild(popup.contentItem, "introStart")
        verify(start.mapToItem(popup.contentItem, 0, 0).y + start.height <= popup.height)
        window.height = height
    }
}
