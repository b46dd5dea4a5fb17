import QtQuick

// A deleted tile or row leaves as the library's deletion does: a critically damped spring of
// half a second, without overshoot (OutCubic comes closest of Qt's curves).
Transition {
    ParallelAnimation {
        NumberAnimation { property: "opacity"; to: 0; duration: 500; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; to: 0.85; duration: 500; easing.type: Easing.OutCubic }
    }
}
