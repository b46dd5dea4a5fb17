import QtQuick
import Clearnook.Ui

// The icon tile of headers and cards: a Tile3D of size 40 unless told otherwise.
Tile3D {
    size: 40
}
