import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// The drop-down in the window's colours, its list included: navy, light text, the blue
// border while it has the focus, the entry under the pointer or the keys in a lighter navy.
ComboBox {
    id: control

    Universal.theme: Universal.Dark

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 32
        radius: 4
        color: control.down ? Theme.popup_highlight : Theme.field_background
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? Theme.field_focus_border : Theme.field_border
    }

    contentItem: Text {
        leftPadding: 12
        rightPadding: 4
        text: control.displayText
        textFormat: Text.PlainText
        font: control.font
        color: control.enabled ? Theme.text : Theme.dimmed_text
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    delegate: ItemDelegate {
        required property int index
        required property string modelData

        width: ListView.view ? ListView.view.width : implicitWidth
        text: modelData
        highlighted: control.highlightedIndex === index
        hoverEnabled: control.hoverEnabled

        contentItem: Text {
            text: parent.text
            textFormat: Text.PlainText
            font: control.font
            color: parent.enabled ? Theme.text : Theme.dimmed_text
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: parent.highlighted || parent.down ? Theme.popup_highlight : Theme.popup_background
        }
    }

    popup.background: Rectangle {
        color: Theme.popup_background
        border.width: 1
        border.color: Theme.field_border
    }
}
