import QtQuick
import Clearnook.Ui

// The keyboard of a list as on a Mac. The list is one stop of Tab and hands its keys here first:
//
//     ListView {
//         id: list
//         activeFocusOnTab: true
//         keyNavigationEnabled: true
//         Keys.forwardTo: [listKeys]
//         ListKeys { id: listKeys; list: list; onTicked: (row) => row.toggle() }
//     }
//
// Up and Down move the current row (the view's own navigation), Space ticks the current row and
// Return or Enter opens it or acts on it; a key without a handler goes on to the list's owners.
// While the list has the keyboard focus a ring marks the current row.
Item {
    id: keys

    // A ListView or a GridView.
    property Item list: null
    // Whether Space and Return do anything here.
    property bool ticks: true
    property bool opens: false

    signal ticked(var row, int index)
    signal opened(var row, int index)

    readonly property Item row: list && list.currentIndex >= 0 ? list.currentItem : null

    function press(event, wanted, handler) {
        event.accepted = wanted && row !== null
        if (event.accepted)
            handler(row, list.currentIndex)
    }

    Keys.onSpacePressed: event => press(event, ticks, keys.ticked)
    Keys.onReturnPressed: event => press(event, opens, keys.opened)
    Keys.onEnterPressed: event => press(event, opens, keys.opened)

    // Tab arrives with a row current, so that the first key acts at once.
    Connections {
        target: keys.list
        function onActiveFocusChanged() {
            if (keys.list.activeFocus && keys.list.currentIndex < 0 && keys.list.count > 0)
                keys.list.currentIndex = 0
        }
    }

    // The ring inside the row's edges, so that the list's clip never cuts it.
    Rectangle {
        objectName: "listFocusRing"
        parent: keys.list ? keys.list.contentItem : keys
        z: 10
        visible: keys.row !== null && keys.list.activeFocus
        x: keys.row ? keys.row.x + 1 : 0
        y: keys.row ? keys.row.y + 1 : 0
        width: keys.row ? keys.row.width - 2 : 0
        height: keys.row ? keys.row.height - 2 : 0
        radius: Theme.smallRadius
        color: "transparent"
        border.width: 3
        border.color: Theme.opacity(Theme.accent, 0.55)
    }
}
