import QtQml
import Clearnook.Ui

// What the icon of a StatCard does when clicked: run `action` (a function), or open `link`
// (a Component or an Item) in the surrounding StackView. Set one of the two.
QtObject {
    property var action: null
    property var link: null

    // Emitted on every click, before the action or the navigation.
    signal activated()
}
