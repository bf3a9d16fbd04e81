import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Velmora

// What a copy of the application that cannot start tells whoever started it: the message
// it also writes on standard error, and "OK", which closes the window.
Window {
    id: root

    required property string message

    title: "Velmora EU"
    flags: Qt.Dialog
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

        PushButton {
            objectName: "refusal_ok"
            Layout.alignment: Qt.AlignRight
            Layout.minimumWidth: 80
            text: "OK"
            focus: true
            onClicked: root.close()
        }
    }
}
