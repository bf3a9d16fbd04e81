import QtQuick

// The one-line outcome of the last action. A message longer than the strip ends in "…" and
// shows whole under the pointer.
Rectangle {
    id: strip

    required property MainWindowInterface window

    implicitHeight: 34
    radius: 6
    color: Theme.strip
    // The screen reader's command for the status line finds it by this role.
    Accessible.role: Accessible.StatusBar

    // Each outcome is spoken as it comes: the strip appearing with it, or a later one in it,
    // also when it repeats the text before.
    readonly property string status: window ? window.status_text : ""
    Connections {
        target: strip.window
        function onStatus_text_written() { spoken.say(strip.status) }
    }
    Component.onCompleted: spoken.say(status)

    Announcement {
        id: spoken
    }

    PageText {
        objectName: "status"
        x: 10
        width: strip.width - 20
        anchors.verticalCenter: parent.verticalCenter
        text: strip.status
        textFormat: Text.PlainText
        color: Theme.text
        wrapMode: Text.NoWrap
        elide: Text.ElideRight

        TextTip {}
    }
}
