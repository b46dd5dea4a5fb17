import QtQuick

// The tiles or rows after a deleted one close the gap with the same spring.
Transition {
    NumberAnimation { properties: "x,y"; duration: 500; easing.type: Easing.OutCubic }
}
