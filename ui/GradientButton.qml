import QtQuick
import QtQuick.Templates as T

// An action button with fill colours of the owner's choice and a grey look while
// disabled, when clicks do nothing. 180 x 38 unless the owner sets another width.
// Mouse only: it never takes the focus.
T.AbstractButton {
    id: control

    property color base_color: "transparent"
    property color hover_color: "transparent"
    property color text_color: Theme.text

    implicitWidth: 180
    implicitHeight: 38
    padding: 0
    focusPolicy: Qt.NoFocus
    hoverEnabled: true

    // A press by assistive technology is a click: Qt Quick's accessibility calls this for
    // the press, which it otherwise only announces.
    function accessiblePressAction() {
        if (control.enabled)
            control.clicked()
    }

    background: Rectangle {
        objectName: "body"
        radius: 5
        border.width: 1
        border.color: control.enabled ? control.hover_color : Theme.disabled_border
        color: !control.enabled ? Theme.disabled_fill
             : control.hovered ? control.hover_color : control.base_color
    }

    contentItem: Text {
        objectName: "label"
        text: control.text
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.Bold
        color: control.enabled ? control.text_color : Theme.disabled_text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
    }
}
