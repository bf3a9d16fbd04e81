import QtQuick
import Velmora

// The dark blue card of the guided check blocks, and the text colours used on it.
Rectangle {
    readonly property color paragraph_colour: "#C4D3EA"
    readonly property color bright_paragraph_colour: "#E6EFFF"

    color: "#0B2D66"
    border.width: 1
    border.color: "#2455A4"
    radius: 8
}
