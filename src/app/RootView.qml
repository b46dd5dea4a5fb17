import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Pages

// The main window's content: the sidebar of pages on the left, the selected page on the right,
// and the intro sheet over both on first start.
Item {
    id: root

    readonly property var sections: [
        { header: "", rows: [Destination.Overview] },
        { header: "Bibliotheken", rows: [Destination.Photos, Destination.Contacts] },
        { header: "Mac", rows: [Destination.Disk, Destination.LargeFiles, Destination.Duplicates,
                                Destination.Uninstall, Destination.Caches, Destination.Mail, Destination.Trash] },
        { header: "Schutz & Tempo", rows: [Destination.Security, Destination.Background,
                                           Destination.Speed, Destination.Updates], directOnly: true }
    ]
    readonly property alias currentPage: page.item
    // The shown page's window title; a gated page's comes from inside its gate.
    readonly property string pageTitle: {
        const shown = page.item
        if (!shown)
            return ""
        const inner = shown.hasOwnProperty("granted") ? shown.page : shown
        return inner && typeof inner.title === "string" ? inner.title : ""
    }

    // Pages shown inside the home-access gate.
    readonly property var gated: [Destination.Disk, Destination.LargeFiles, Destination.Duplicates]

    function rowsOf(section) {
        if (section.directOnly && Edition.isAppStore)
            return []
        // The first three rows are always there; the others pass the edition's filter.
        return section.rows.filter(d => section.header === "" || section.header === "Bibliotheken"
                                        || Edition.isAvailable(d))
    }

    Rectangle {
        id: sidebar
        width: 230
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        color: Theme.windowBackground

        Flickable {
            id: sidebarList
            anchors { left: parent.left; right: parent.right; top: parent.top; bottom: footer.top; margins: 10 }
            contentHeight: column.implicitHeight
            clip: true

            Column {
                id: column
                width: sidebarList.width
                spacing: 2

                Repeater {
                    model: root.sections
                    delegate: Column {
                        id: section
                        required property var modelData
                        width: column.width
                        spacing: 2
                        visible: root.rowsOf(modelData).length > 0

                        Text {
                            visible: section.modelData.header !== ""
                            text: section.modelData.header
                            color: Theme.secondaryLabel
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
                                objectName: "sidebarRow_" + Destinations.rawValue(modelData)
                                width: section.width
                                height: 30
                                radius: 6
                                color: selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.22)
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
                                        color: Theme.label
                                        font.pixelSize: 13
                                        elide: Text.ElideRight
                                    }
                                }

                                MouseArea {
                                    anchors.fill: parent
                                    // Picking a row selects its page; nothing here can clear the selection.
                                    onClicked: Router.selection = row.modelData
                                }
                            }
                        }
                    }
                }
            }
        }

        SidebarStorageFooter {
            id: footer
            anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 10 }
        }
    }

    Rectangle {
        id: detail
        anchors { left: sidebar.right; right: parent.right; top: parent.top; bottom: parent.bottom }
        color: Theme.controlBackground

        // A new page each time the selection changes, so a page's own state starts fresh.
        Loader {
            id: page
            anchors.fill: parent
            sourceComponent: root.gated.indexOf(Router.selection) >= 0 ? gatedPage
                             : Router.selection === Destination.Trash ? trashPage : plainPage
        }

        Connections {
            target: Router
            function onSelectionChanged() {
                // Also between two pages of the same kind: the old page and its state go.
                page.active = false
                page.active = true
            }
        }
    }

    Component {
        id: plainPage
        PlaceholderPage { destination: Router.selection }
    }

    Component {
        id: trashPage
        TrashView {}
    }

    Component {
        id: gatedPage
        RequiresHomeAccess {
            id: gate
            readonly property int destination: Router.selection
            icon: Destinations.icon(destination)
            color: Destinations.colors[destination]
            content: gate.destination === Destination.LargeFiles ? largeFilesPage : gatedPlaceholder
            Component { id: largeFilesPage; LargeFilesView {} }
            Component { id: gatedPlaceholder; PlaceholderPage { destination: gate.destination } }
        }
    }

    IntroSheet {
        anchors.fill: parent
    }
}
