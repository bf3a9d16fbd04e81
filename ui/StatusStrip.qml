import QtQuick

// The one-line outcome of the last action. A message longer than the strip ends in "…" and
// shows whole under the pointer.
Rectangle {
    id: strip

    required property MainWindowInterface window

    implicitHeight: 34
    radius: 6
    color: Theme.strip

    PageText {
        objectName: "status"
        x: 10
        width: strip.width - 20
        anchors.verticalCenter: parent.verticalCenter
        text: strip.window ? strip.window.status_text : ""
        textFormat: Text.PlainText
        color: Theme.text
        wrapMode: Text.NoWrap
        elide: Text.ElideRight

        TextTip {}
    }
}
