import QtQuick
import Clearnook.Ui

// The tile of a sidebar row: a Tile3D of size 22, never busy.
Tile3D {
    size: 22
    isBusy: false
}
