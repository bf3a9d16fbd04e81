import QtQuick
import QtQuick.Templates as T

// A dark blue button with a left-aligned label, for opening official sources.
// The owner sets text, width and onClicked. Mouse only: it never takes the focus.
T.AbstractButton {
    id: control

    implicitHeight: 38
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    padding: 0
    leftPadding: 14
    rightPadding: 14
    focusPolicy: Qt.NoFocus
    hoverEnabled: true

    // Assistive technology meets only the label.
    Accessible.ignored: true

    background: Rectangle {
        objectName: "body"
        radius: 5
        border.width: 1
        border.color: Theme.link_border
        color: control.hovered ? Theme.link_hover_fill : Theme.link_fill
    }

    contentItem: PageText {
        objectName: "label"
        text: control.text
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Theme.text
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        clip: true
    }
}
