import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Pages

// The main window's content: the sidebar of pages on the left, the selected page on the right,
// and the intro sheet over both on first start. The detail column is a navigation stack whose
// root is the selected page: a link inside a page pushes its destination, the back button (or
// Control-[) goes back, and selecting another page in the sidebar starts a new stack.
Item {
    id: root

    // The edition whose sections are shown: the built one.
    property bool storeEdition: Edition.isAppStore

    readonly property var sections: [
        { header: "", rows: [Destination.Overview] },
        { header: "Bibliotheken", rows: [Destination.Photos, Destination.Contacts] },
        { header: "Mac", rows: [Destination.Disk, Destination.LargeFiles, Destination.Duplicates,
                                Destination.Uninstall, Destination.Caches, Destination.Mail, Destination.Trash] },
        { header: "Schutz & Tempo", rows: [Destination.Security, Destination.Background,
                                           Destination.Speed, Destination.Updates], directOnly: true }
    ]
    // The sidebar's rows in the order shown.
    readonly property var shownRows: sections.reduce((all, section) => all.concat(rowsOf(section)), [])

    // The root page of the stack: the selected destination's page.
    property Item currentPage: null
    // The page on top of the stack: the root page or one reached through a link.
    readonly property Item shownPage: stack.currentItem
    readonly property alias stack: stack
    readonly property alias sidebar: sidebarScope
    readonly property alias sidebarList: sidebarList
    readonly property alias footer: footer
    readonly property alias backButton: backButton

    // The shown page's window title; a gated page's comes from inside its gate.
    readonly property string pageTitle: titleOf(shownPage)
    // The title of the page under the shown one, on the back button.
    property string previousTitle: ""

    // Pages shown inside the home-access gate.
    readonly property var gated: [Destination.Disk, Destination.LargeFiles, Destination.Duplicates]

    function titleOf(page) {
        if (!page)
            return ""
        const inner = page.hasOwnProperty("granted") ? page.page : page
        return inner && typeof inner.title === "string" ? inner.title : ""
    }

    // What the back button calls the page it leads to: its title, else its destination's.
    function backTitleOf(page) {
        const title = titleOf(page)
        if (title !== "" || !page || page.destination === undefined)
            return title
        return Destinations.title(page.destination)
    }

    function rowsOf(section) {
        if (section.directOnly && storeEdition)
            return []
        // The first three rows are always there; the others pass the edition's filter.
        return section.rows.filter(d => section.header === "" || section.header === "Bibliotheken"
                                        || Edition.isAvailable(d))
    }

    // The overview, the start page, is built in; every other page is loaded from its file when it
    // is first shown, so that the start loads none of their types and the modules they import.
    readonly property string pagesFolder: "qrc:/qt/qml/Clearnook/Pages/"
    readonly property var pageFiles: ({
        [Destination.Trash]: "cleanup/TrashView.qml",
        [Destination.Caches]: "cleanup/CachesView.qml",
        [Destination.LargeFiles]: "cleanup/LargeFilesView.qml",
        [Destination.Disk]: "disk/DiskView.qml",
        [Destination.Duplicates]: "duplicates/DuplicatesView.qml",
        [Destination.Background]: "system/BackgroundItemsView.qml",
        [Destination.Security]: "system/SecurityView.qml",
        [Destination.Speed]: "system/SpeedView.qml",
        [Destination.Updates]: "system/UpdatesView.qml",
        [Destination.Mail]: "system/MailCleanupView.qml",
        [Destination.Photos]: "photos/PhotosHomeView.qml",
        [Destination.Contacts]: "contacts/ContactsView.qml",
        [Destination.Uninstall]: "uninstall/UninstallView.qml"
    })
    function pageFile(destination) {
        const file = pageFiles[destination]
        return file === undefined ? "" : pagesFolder + file
    }

    // Once the window has drawn, the other pages' files are loaded in the background, so that
    // the first visit of a page does not wait for them.
    property var preloadedPages: []
    Connections {
        target: root.Window.window
        enabled: root.preloadedPages.length === 0
        function onFrameSwapped() {
            root.preloadedPages = Object.values(root.pageFiles).map(
                file => Qt.createComponent(root.pagesFolder + file, Component.Asynchronous))
        }
    }

    function pageFor(destination) {
        return gated.indexOf(destination) >= 0 ? gatedPage
               : destination === Destination.Overview ? overviewPage
               : pageFile(destination) !== "" ? pageFile(destination) : plainPage
    }

    // A new stack whose root is the selected page, so that a page's own state starts fresh.
    function showSelection() {
        const page = pageFor(Router.selection)
        const properties = page === plainPage || page === gatedPage ? { destination: Router.selection } : {}
        currentPage = stack.replace(null, page, properties, StackView.Immediate)
    }

    // Up and down in the sidebar, as the arrow keys do.
    function selectNeighbour(step) {
        const at = shownRows.indexOf(Router.selection)
        const next = at + step
        if (at < 0 || next < 0 || next >= shownRows.length)
            return
        Router.selection = shownRows[next]
    }

    function arrowInSidebar(event, step) {
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) {
            event.accepted = false
            return
        }
        selectNeighbour(step)
    }

    Component.onCompleted: showSelection()

    Connections {
        target: Router
        function onSelectionChanged() {
            // Also between two pages of the same kind: the old page and its state go.
            root.showSelection()
            root.revealSelectedRow()
        }
    }

    // Scrolls the sidebar so that the selected row is inside it.
    function revealSelectedRow() {
        const row = findRow(column, Router.selection)
        if (!row)
            return
        const top = row.mapToItem(column, 0, 0).y
        if (top < sidebarList.contentY)
            sidebarList.contentY = top
        else if (top + row.height > sidebarList.contentY + sidebarList.height)
            sidebarList.contentY = top + row.height - sidebarList.height
    }

    function findRow(item, destination) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.objectName === "sidebarRow_" + Destinations.rawValue(destination))
                return child
            const found = findRow(child, destination)
            if (found)
                return found
        }
        return null
    }

    // The sidebar's width: at least 210, 230 at first, wider by dragging its edge while the page
    // keeps the room it has in the smallest window.
    property real sidebarWidth: 230
    readonly property real sidebarMinimumWidth: 210
    readonly property real pageMinimumWidth: 900 - 230
    function sidebarWidthFor(wanted) {
        return Math.max(sidebarMinimumWidth, Math.min(wanted, width - pageMinimumWidth))
    }

    Rectangle {
        id: sidebar
        width: root.sidebarWidthFor(root.sidebarWidth)
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        color: Theme.windowBackground

        FocusScope {
            id: sidebarScope
            objectName: "sidebar"
            anchors { left: parent.left; right: parent.right; top: parent.top; bottom: footer.top }
            // The sidebar has the focus first, as on a Mac; Tab moves on to the page.
            focus: true
            activeFocusOnTab: true

            // The plain arrows only: with Control or Option they mean something else on a Mac (to
            // the top or bottom, the enclosing folder) and never switch the page.
            Keys.onUpPressed: event => root.arrowInSidebar(event, -1)
            Keys.onDownPressed: event => root.arrowInSidebar(event, 1)

            Flickable {
                id: sidebarList
                objectName: "sidebarList"
                anchors { fill: parent; leftMargin: 10; rightMargin: 10; topMargin: 10 }
                contentHeight: column.implicitHeight + 10
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                // A short window scrolls the sidebar, and the scroll bar says so.
                ScrollBar.vertical: ScrollBar {
                    objectName: "sidebarScrollBar"
                    parent: sidebarList.parent
                    anchors { top: sidebarList.top; bottom: sidebarList.bottom; right: parent.right }
                    policy: sidebarList.contentHeight > sidebarList.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }

                Column {
                    id: column
                    width: sidebarList.width
                    spacing: 2

                    Repeater {
                        model: root.sections
                        delegate: Column {
                            id: section
                            required property var modelData
                            required property int index
                            objectName: "sidebarSection_" + index
                            readonly property string header: modelData.header
                            width: column.width
                            spacing: 2
                            visible: root.rowsOf(modelData).length > 0

                            Text {
                                objectName: "sidebarHeader_" + section.index
                                visible: section.header !== ""
                                text: section.header
                                color: Theme.secondaryLabel
                                font.family: Theme.fontFamily
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                topPadding: 12
                                leftPadding: 8
                                bottomPadding: 4
                            }

                            Repeater {
                                model: root.rowsOf(section.modelData)
                                delegate: Rectangle {
                                    id: row
                                    required property int modelData
                                    readonly property bool selected: Router.selection === modelData
                                    // Vivid while the sidebar has the keyboard focus, as on a Mac.
                                    readonly property bool vivid: selected && sidebarScope.activeFocus
                                    objectName: "sidebarRow_" + Destinations.rawValue(modelData)
                                    width: section.width
                                    height: 30
                                    radius: 6
                                    color: vivid ? Theme.accent
                                         : selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.22)
                                                    : "transparent"

                                    RowLayout {
                                        anchors { fill: parent; leftMargin: 8; rightMargin: 8 }
                                        spacing: 8
                                        SidebarTile {
                                            symbol: Destinations.icon(row.modelData)
                                            color: Destinations.colors[row.modelData]
                                        }
                                        Text {
                                            Layout.fillWidth: true
                                            text: Destinations.title(row.modelData)
                                            color: row.vivid ? "white" : Theme.label
                                            font.family: Theme.fontFamily
                                            font.pixelSize: 13
                                            elide: Text.ElideRight
                                        }
                                    }

                                    MouseArea {
                                        anchors.fill: parent
                                        // Picking a row selects its page; nothing here can clear the selection.
                                        onClicked: {
                                            sidebarScope.forceActiveFocus(Qt.MouseFocusReason)
                                            Router.selection = row.modelData
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        // As wide as the sidebar; its own padding keeps the panel off the edges.
        SidebarStorageFooter {
            id: footer
            objectName: "storageFooter"
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        }
    }

    // The split's divider: a hairline with a wider grip to drag.
    Rectangle {
        anchors { left: sidebar.right; top: parent.top; bottom: parent.bottom }
        width: 1
        color: Theme.opacity(Theme.label, 0.1)
        z: 1
    }
    MouseArea {
        objectName: "sidebarDivider"
        anchors { horizontalCenter: sidebar.right; top: parent.top; bottom: parent.bottom }
        width: 8
        z: 2
        cursorShape: Qt.SplitHCursor
        preventStealing: true
        property real grabbedAt
        onPressed: mouse => grabbedAt = mapToItem(root, mouse.x, 0).x - sidebar.width
        onPositionChanged: mouse => {
            if (pressed)
                root.sidebarWidth = root.sidebarWidthFor(mapToItem(root, mouse.x, 0).x - grabbedAt)
        }
    }

    Rectangle {
        id: detail
        anchors { left: sidebar.right; right: parent.right; top: parent.top; bottom: parent.bottom }
        color: Theme.controlBackground

        // Above a page reached through a link: the way back.
        Rectangle {
            id: navigationBar
            objectName: "navigationBar"
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: shown ? 40 : 0
            visible: shown
            readonly property bool shown: stack.depth > 1
            color: Theme.groupedBackground

            BorderedButton {
                id: backButton
                objectName: "backButton"
                anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                symbol: "chevron.left"
                text: root.previousTitle !== "" ? root.previousTitle : "Zurück"
                tint: Theme.label
                Accessible.name: "Zurück"
                onClicked: stack.pop()
            }
            Rectangle {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: 1
                color: Theme.opacity(Theme.label, 0.1)
            }
        }

        // Back, as Command-[ does on a Mac.
        Shortcut {
            sequences: ["Ctrl+[", "Alt+Left"]
            enabled: stack.depth > 1
            onActivated: stack.pop()
        }

        StackView {
            id: stack
            objectName: "navigationStack"
            anchors { left: parent.left; right: parent.right; top: navigationBar.bottom; bottom: parent.bottom }
            clip: true
            onDepthChanged: root.previousTitle = depth > 1 ? root.backTitleOf(get(depth - 2, StackView.DontLoad)) : ""
        }
    }

    Component {
        id: plainPage
        PlaceholderPage {}
    }

    Component {
        id: overviewPage
        OverviewView {}
    }

    Component {
        id: gatedPage
        RequiresHomeAccess {
            id: gate
            property int destination: Destination.Disk
            icon: Destinations.icon(destination)
            color: Destinations.colors[destination]
            content: root.pageFile(gate.destination) !== "" ? Qt.createComponent(root.pageFile(gate.destination))
                                                            : gatedPlaceholder
            Component { id: gatedPlaceholder; PlaceholderPage { destination: gate.destination } }
        }
    }

    IntroSheet {
        anchors.fill: parent
    }
}
