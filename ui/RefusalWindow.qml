import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Velmora

// What a copy of the application that cannot start tells whoever started it: the message
// it also writes on standard error, and "OK", which closes the window. Given a `leave_text`,
// it asks instead: its button sets `leave_chosen` and closes; "OK" (then named by `ok_text`),
// Return and Escape close without it.
Window {
    id: root

    required property string message
    property string ok_text: "OK"
    property string leave_text: ""
    property bool leave_chosen: false

    title: "Velmora EU"
    flags: Qt.Dialog
    modality: leave_text !== "" ? Qt.ApplicationModal : Qt.NonModal
    width: 460
    height: content.implicitHeight + 40
    color: Theme.content_background
    Universal.theme: Universal.Dark

    // A screen reader names the window and its focused "OK" but not the message: it is
    // spoken once the window has come to the front.
    property bool message_spoken: false
    onActiveChanged: {
        if (active && !message_spoken) {
            message_spoken = true
            spoken.say(message)
        }
    }

    Announcement {
        id: spoken
        objectName: "refusal_announcement"
    }

    // Return and Escape answer the window as the button does. The keypad's Enter answers
    // nothing: a screen reader uses it for a command of its own, and when it is slow to claim
    // the key the bridge hands it on to the window.
    Shortcut {
        sequences: ["Return", StandardKey.Cancel]
        onActivated: root.close()
    }

    ColumnLayout {
        id: content
        x: 20
        y: 20
        width: root.width - 40
        spacing: 16

        PageText {
            objectName: "refusal_message"
            Layout.fillWidth: true
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: Theme.text
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 12

            PushButton {
                objectName: "refusal_leave"
                visible: root.leave_text !== ""
                Layout.minimumWidth: 80
                text: root.leave_text
                onClicked: {
                    root.leave_chosen = true
                    root.close()
                }
            }

            PushButton {
                objectName: "refusal_ok"
                Layout.minimumWidth: 80
                text: root.ok_text
                focus: true
                onClicked: root.close()
            }
        }
    }
}
