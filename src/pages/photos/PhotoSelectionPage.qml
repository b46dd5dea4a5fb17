import QtQuick
import Clearnook.Ui
import Clearnook.Photos

// A photo review page: its title and select-all button on top, the page's own view of `model`
// below (its children), the empty state when nothing is listed, and the delete bar over the
// marked items. Deletion goes through the library, which asks itself; the marks go only once it
// has deleted.
Rectangle {
    id: page

    property string title
    property var model
    readonly property int listed: model ? model.count : 0
    // The role of a row's identifier, or of its list of identifiers (a group).
    property alias keyRole: selection.keyRole
    property alias sizeRole: selection.sizeRole
    property string emptyText
    // The marked items' bytes; by default the sum of their rows' sizes.
    property real selectedBytes: selection.size
    // Select-all: shown as "all chosen" while as many items are marked as are listed; its action
    // then marks none, otherwise exactly the listed ones.
    property bool allSelected: {
        const keys = selection.chosenKeys
        return selection.allKeys().length === listed
    }
    property var selectAllAction: () => allSelected ? selection.clear() : selection.replace(selection.listedKeys())
    property string selectAllTitle: "Alle auswählen"

    readonly property RecordSelection selection: RecordSelection {
        id: selection
        models: page.model ? [page.model] : []
        sizeRole: "bytes"
    }
    // The listed marked items, in list order.
    readonly property var selectedIds: selection.chosenKeys
    // The deletions this page started and still waits for.
    property var tickets: []
    // The library's question about this page's deletion while the user has not answered it (its
    // number; -1 while the library is being handed the deletion and may ask), and whether the
    // deletion is being carried out: allowed, or handed over without a question. Only then does
    // the bar show that it deletes. The library may ask a while after the press (the kept photos
    // are looked at again first).
    property int question: 0
    property bool carryingOut: false
    // From the press until the library is handed the deletion: the kept photos are read again
    // first (seconds in a large library), and the bar shows that it works on it.
    property bool preparing: false

    default property alias content: contentArea.data
    readonly property alias bar: pageBar
    readonly property alias deleteBar: deleteBar
    readonly property alias emptyState: emptyState

    function deleteSelected() {
        // One deletion at a time: a second press while the first runs asks nothing again.
        if (tickets.length > 0)
            return
        starting = true
        preparing = true
        const ticket = PhotoLibraryService.startDeleting(selectedIds)
        starting = false
        // Nothing left to delete ends it at once, before the ticket is known here.
        if (ticket === finishedAtOnce) {
            preparing = false
            return
        }
        tickets = tickets.concat([ticket])
    }
    // A deletion may be handed over, or end, before startDeleting() returns its ticket.
    function isOurs(ticket) { return starting || tickets.indexOf(ticket) >= 0 }
    property bool starting: false
    property int finishedAtOnce: 0

    color: Theme.groupedBackground

    Connections {
        target: PhotoLibraryService
        function onDeletionAsking(ticket) {
            if (!page.isOurs(ticket))
                return
            page.question = -1
            page.preparing = false
        }
        function onDeletionAsked(ticket) {
            if (!page.isOurs(ticket) || page.question !== -1)
                return
            page.question = 0
            page.carryingOut = true
        }
        function onDeletionFinished(ticket, deleted) {
            if (page.starting)
                page.finishedAtOnce = ticket
            else if (page.tickets.indexOf(ticket) < 0)
                return
            page.tickets = page.tickets.filter(t => t !== ticket)
            page.question = 0
            page.carryingOut = false
            page.preparing = false
            if (deleted)
                page.selection.clear()
        }
    }
    Connections {
        target: PhotoDeleteQuestion
        function onQuestionsAskedChanged() {
            if (page.question === -1)
                page.question = PhotoDeleteQuestion.questionsAsked
        }
        function onAnswered(number, allowed) {
            if (number !== page.question)
                return
            page.question = 0
            page.carryingOut = allowed
        }
    }

    PhotoPageBar {
        id: pageBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: page.title
        selectAll.visible: page.listed > 0
        selectAll.allSelected: page.allSelected
        selectAll.title: page.selectAllTitle
        selectAll.action: page.selectAllAction
    }

    EmptyState {
        id: emptyState
        objectName: "photosEmptyState"
        anchors { left: parent.left; right: parent.right; top: pageBar.bottom; bottom: parent.bottom }
        visible: page.listed === 0
        icon: "checkmark.seal"
        text: page.emptyText
    }

    Item {
        id: contentArea
        anchors { left: parent.left; right: parent.right; top: pageBar.bottom; bottom: parent.bottom }
        visible: page.listed > 0
    }

    DeleteBar {
        id: deleteBar
        objectName: "deleteBar"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        count: page.selectedIds.length
        bytes: page.selectedBytes
        deleting: page.carryingOut || page.preparing
        onActivated: page.deleteSelected()
    }
}
