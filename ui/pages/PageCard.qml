import QtQuick
import Velmora

// The frame of a card on a page. It does not clip: what does not fit is drawn beyond it.
Rectangle {
    color: "#0B2D66"
    border.width: 1
    border.color: Theme.card_border
    radius: 8
}
