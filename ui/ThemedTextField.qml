import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// The single-line field in the window's colours: navy, light text, a blue border while it
// has the focus. The style's own field turns white while focused.
TextField {
    id: control

    Universal.theme: Universal.Dark
    color: enabled ? Theme.text : Theme.dimmed_text
    placeholderTextColor: enabled ? Theme.secondary_text : Theme.dimmed_text
    selectionColor: Theme.accent
    selectedTextColor: Theme.tick

    background: Rectangle {
        implicitWidth: 60
        implicitHeight: 32
        radius: 4
        color: Theme.field_background
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? Theme.field_focus_border : Theme.field_border
    }
}
