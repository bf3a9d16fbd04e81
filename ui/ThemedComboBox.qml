import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// The drop-down in the window's colours, its list included: navy, light text, the blue
// border while it has the focus, the entry under the pointer or the keys in a lighter navy.
ComboBox {
    id: control

    Universal.theme: Universal.Dark

    // Assistive technology names the drop-down by the label above it and reads the entry
    // shown as its description: the toolkit would put that entry in the name.
    property string label
    Accessible.name: label
    Accessible.description: displayText

    // A screen reader says nothing when the description changes: the entry the keys chose is
    // spoken here, and one chosen in the list unless it is the entry just spoken there.
    onDisplayTextChanged: {
        const from_list = control.popup.visible
        const just_said = from_list && control.displayText === control.highlight_said
        control.highlight_said = ""
        if ((control.activeFocus || from_list) && !just_said)
            chosen_spoken.say(control.displayText)
    }

    // Nor does it hear the highlight move in the open list: the entry the keys or the
    // pointer highlight is spoken as well. The entry the list opens on is the one shown,
    // which the screen reader has said with the drop-down.
    property string highlight_said
    function speak_highlighted() {
        if (control.popup.opened && control.highlightedIndex >= 0) {
            control.highlight_said = control.textAt(control.highlightedIndex)
            chosen_spoken.say(control.highlight_said)
        }
    }
    onHighlightedIndexChanged: speak_highlighted()

    Announcement {
        id: chosen_spoken
        objectName: "chosen_announcement"
    }

    // The list opens with the entry shown highlighted, as the toolkit sets it. An entry that
    // comes to lie under a pointer that has not moved does not take the highlight from it;
    // the pointer does once it moves over the list.
    property bool pointer_moved: false
    property point pointer_rest: Qt.point(-1, -1)

    function pointer_at(p) {
        if (pointer_moved)
            return
        if (pointer_rest.x < 0)
            pointer_rest = p
        else if (Math.abs(p.x - pointer_rest.x) > 0.5 || Math.abs(p.y - pointer_rest.y) > 0.5)
            pointer_moved = true
    }

    Connections {
        target: control.popup
        function onAboutToShow() {
            control.pointer_moved = false
            control.pointer_rest = Qt.point(-1, -1)
            control.highlight_said = ""
        }
    }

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
        hoverEnabled: control.hoverEnabled && control.pointer_moved

        HoverHandler {
            // Not the point given up as the pointer leaves the entry.
            onPointChanged: {
                if (hovered)
                    control.pointer_at(point.scenePosition)
            }
        }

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
