import QtQuick
import Velmora

// The card of the guided check blocks, and the text colours used on it.
PageCard {
    readonly property color paragraph_colour: Theme.card_body
    readonly property color bright_paragraph_colour: Theme.card_paragraph
}
