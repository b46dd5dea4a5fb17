import QtQuick
import Clearnook.Ui

// One category of a CategoryBar. Plain objects { name, color, bytes } serve as well.
QtObject {
    property string name
    property color color: "gray"
    property double bytes: 0
}
