import QtQuick
import QtQuick.Controls
import Velmora

// The Cut/Copy/Paste/Select All menu of a text field or text area, opened by a right click
// (or the Menu key, or Shift+F10, while the field has the focus). Place it inside the field
// and name the field:
//     TextField { id: field; TextContextMenu { target: field } }
// It covers the field without taking its clicks: only the right button is its own. The
// selection is taken when the menu opens, since the field may lose it to the menu.
Item {
    id: root

    // A TextField, TextArea, TextInput or TextEdit.
    required property Item target

    anchors.fill: parent

    // What the menu acts on, as it stood when the menu opened.
    property int selection_start: 0
    property int selection_end: 0
    readonly property bool has_selection: selection_end > selection_start
    readonly property bool writable: !root.target.readOnly && root.target.enabled
    // A field that hides what is typed never gives its text away.
    readonly property bool secret: root.target.echoMode !== undefined
                                   && root.target.echoMode !== TextInput.Normal

    function open_at(x, y) {
        root.selection_start = root.target.selectionStart
        root.selection_end = root.target.selectionEnd
        if (!root.target.activeFocus) root.target.forceActiveFocus(Qt.MouseFocusReason)
        menu.popup(root, x, y)
    }

    // Gives the field back its selection before an action reads it.
    function reselect() {
        root.target.select(root.selection_start, root.selection_end)
    }

    // Takes the right press for itself, so the field keeps its selection and cursor.
    TapHandler {
        acceptedButtons: Qt.RightButton
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.open_at(point.position.x, point.position.y)
    }

    Shortcut {
        sequences: ["Menu", "Shift+F10"]
        enabled: root.target.activeFocus
        onActivated: {
            const cursor = root.target.cursorRectangle
            root.open_at(cursor.x, cursor.y + cursor.height)
        }
    }

    Menu {
        id: menu
        objectName: "text_context_menu"

        background: Rectangle {
            implicitWidth: 200
            implicitHeight: 40
            color: Theme.popup_background
            border.width: 1
            border.color: Theme.field_border
        }

        // The caret goes back to the field, unless the user has meanwhile put the focus
        // somewhere else (a press outside the menu that landed on another control).
        onClosed: {
            const focused = root.Window.activeFocusItem
            let inside = focused === null
            for (let item = root.target; !inside && item; item = item.parent)
                inside = item === focused
            if (inside)
                root.target.forceActiveFocus(Qt.PopupFocusReason)
        }

        MenuEntry {
            text: "Taglia"
            enabled: root.writable && root.has_selection && !root.secret
            onTriggered: {
                root.reselect()
                root.target.cut()
            }
        }
        MenuEntry {
            text: "Copia"
            enabled: root.has_selection && !root.secret
            onTriggered: {
                root.reselect()
                root.target.copy()
            }
        }
        MenuEntry {
            text: "Incolla"
            enabled: root.writable && root.target.canPaste
            onTriggered: {
                root.reselect()
                root.target.paste()
            }
        }
        MenuSeparator {
            contentItem: Rectangle {
                implicitWidth: 188
                implicitHeight: 1
                color: Theme.field_border
            }
            background: null
        }
        MenuEntry {
            text: "Seleziona tutto"
            enabled: root.target.length > 0
            onTriggered: root.target.selectAll()
        }
    }

    // An entry in the window's colours: a disabled one is dimmed and never lights up.
    component MenuEntry: MenuItem {
        id: entry

        contentItem: Text {
            leftPadding: 4
            text: entry.text
            textFormat: Text.PlainText
            font: entry.font
            color: entry.enabled ? Theme.text : Theme.dimmed_text
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: entry.enabled && (entry.highlighted || entry.down) ? Theme.popup_highlight : "transparent"
        }
    }
}
