import QtQml

// A set of asset identifiers that views follow through `revision`. Plain JavaScript objects
// without a prototype, so that no identifier collides with an inherited key.
QtObject {
    property var ids: Object.create(null)
    property int revision: 0
    readonly property int size: {
        const seen = revision
        return Object.keys(ids).length
    }

    function has(id) {
        return ids[id] === true
    }
    function toggle(id) {
        if (has(id))
            delete ids[id]
        else
            ids[id] = true
        revision++
    }
    function clear() {
        ids = Object.create(null)
        revision++
    }
    function replace(list) {
        const next = Object.create(null)
        for (let i = 0; i < list.length; ++i)
            next[list[i]] = true
        ids = next
        revision++
    }
}
