pragma Singleton
import QtQuick

// The detail column's navigation stack, as seen from a page: a link pushes its destination (a
// Component or an Item) onto the nearest stack around the item that holds the link.
QtObject {
    // The nearest StackView around `item`, or null.
    function stackOf(item) {
        for (let at = item; at; at = at.parent) {
            if (typeof at.push === "function" && typeof at.pop === "function" && at.depth !== undefined)
                return at
        }
        return null
    }

    // Pushes `destination` onto the stack around `item`; false when there is none.
    function push(item, destination) {
        const stack = stackOf(item)
        if (!stack || !destination)
            return false
        stack.push(destination)
        return true
    }
}
