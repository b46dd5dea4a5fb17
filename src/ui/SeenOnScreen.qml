import QtQuick
import QtQuick.Window

// Whether `target` can be seen: shown, in a window on screen that is not minimised, and at least
// partly inside the view of the nearest scrolling area around it (a card scrolled out of a page
// draws nothing the user sees). A waiting sign that steps only while seen costs no redraw of the
// window for what no one looks at.
QtObject {
    id: check

    property Item target
    // The nearest Flickable around the target (a ScrollView's or a list's), or none.
    property Item viewport: null

    readonly property bool seen: target !== null && target.visible && target.Window.window !== null
                                 && target.Window.window.visible
                                 && target.Window.window.visibility !== Window.Minimized && inViewport
    readonly property bool inViewport: {
        if (!target || !viewport)
            return true
        // Read for the binding: a scroll, a resize or a move of the target asks again.
        void [viewport.contentX, viewport.contentY, viewport.width, viewport.height, target.x, target.y,
              target.width, target.height, target.visible]
        const at = target.mapToItem(viewport, 0, 0)
        return at.x + target.width > 0 && at.x < viewport.width && at.y + target.height > 0
               && at.y < viewport.height
    }

    function findViewport() {
        for (let item = target ? target.parent : null; item; item = item.parent) {
            if (item.contentY !== undefined && item.contentItem !== undefined && item.flicking !== undefined)
                return item
        }
        return null
    }

    onTargetChanged: viewport = findViewport()
    readonly property Connections parentWatch: Connections {
        target: check.target
        function onParentChanged() { check.viewport = check.findViewport() }
    }
}
