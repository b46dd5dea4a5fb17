import QtQuick
import QtTest
import Clearnook.Ui

TestCase {
    id: testCase
    name: "RequiresHomeAccess"
    when: windowShown
    visible: true
    width: 700
    height: 600

    Component {
        id: gateComponent
        RequiresHomeAccess {
            anchors.fill: parent
            icon: Destinations.icon(Destination.LargeFiles)
            color: Destinations.color(Destination.LargeFiles)
            content: Component {
                Rectangle {
                    objectName: "page"
                }
            }
        }
    }

    function cleanup() {
        HomeAccess.isGranted = true
        Defaults.remove("BenutzerordnerFreigabe")
    }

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

    function test_grantedShowsThePage() {
        const gate = createTemporaryObject(gateComponent, testCase)
        verify(gate.page)
        compare(gate.page.objectName, "page")
        compare(gate.page.width, gate.width)
        compare(findChild(gate, "homeAccessCard").visible, false)
    }

    function test_refusedShowsTheCardUntilGranted() {
        HomeAccess.isGranted = false
        const gate = createTemporaryObject(gateComponent, testCase)
        const card = findChild(gate, "homeAccessCard")
        compare(gate.page, null)
        compare(card.visible, true)
        compare(texts(card), [
            "Zugriff auf deinen Benutzerordner",
            "Apple lässt Apps aus dem App Store nur in Ordner schauen, die du selbst freigibst. Wähle einmal deinen Benutzerordner – Clearnook merkt sich das.",
            "Benutzerordner freigeben …"
        ])

        // A folder inside the home changes nothing; the home itself opens the page at once.
        verify(!HomeAccess.grant(UserHome.fileUrl + "/Documents"))
        compare(card.visible, true)
        verify(HomeAccess.grant(UserHome.fileUrl))
        compare(card.visible, false)
        verify(gate.page)
        compare(Defaults.value("BenutzerordnerFreigabe"), UserHome.url)
    }

    // The button opens the panel at the home folder; a folder inside the home brings up the
    // alert and changes nothing, the home itself opens the page.
    function test_requestThroughThePanel() {
        HomeAccess.isGranted = false
        const gate = createTemporaryObject(gateComponent, testCase)
        const panel = findChild(gate, "homeAccessPanel")
        const alert = findChild(gate, "homeAccessWrongFolder")
        compare(panel.title, HomeAccess.panelMessage)
        compare(panel.acceptLabel, "Freigeben")
        compare(panel.currentFolder, UserHome.fileUrl)
        compare(alert.text, "Bitte den Benutzerordner wählen")
        compare(alert.informativeText, HomeAccess.wrongFolderText)

        // The test lists this folder rather than the real home.
        panel.currentFolder = Qt.resolvedUrl(".")
        mouseClick(findChild(gate, "homeAccessRequest"))
        tryCompare(panel, "visible", true)
        panel.selectedFolder = UserHome.fileUrl + "/Documents"
        panel.accept()
        tryCompare(alert, "visible", true)
        compare(HomeAccess.isGranted, false)
        alert.close()

        gate.request()
        tryCompare(panel, "visible", true)
        panel.selectedFolder = UserHome.fileUrl
        panel.accept()
        compare(HomeAccess.isGranted, true)
        verify(gate.page)
        compare(alert.visible, false)
    }
}
