import QtQuick
import QtQuick.Controls

// Place inside a Text that may end in "…": while it does, pointing at it shows the whole text.
Item {
    id: tip

    anchors.fill: parent

    HoverHandler {
        id: hover
    }

    ToolTip.visible: hover.hovered && tip.parent.truncated
    ToolTip.text: tip.parent.text
    ToolTip.delay: 400
}
