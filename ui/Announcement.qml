import QtQuick
import Velmora

// Says a text of the window to assistive technology without moving the focus: a screen
// reader speaks a notification as it appears, and says nothing when the name or the
// description of the focused control changes. The item draws nothing, takes no room and
// shows only until the events waiting are handled: appearing is the whole message, and the
// screen reader reads its name afterwards. It appears after the next frame, so that a move of the focus asked
// for before it is spoken first. Where the bridge speaks no notification item (Windows), the
// texts of one frame go together as the one event that bridge speaks (SpokenEvent). Place
// it outside layouts.
Item {
    id: note

    // What was said last: the notification's name.
    property string said
    // What the next frame says: the latest text asked for before it, as the window shows
    // only the latest.
    property string pending

    x: 0
    y: 0
    width: 1
    height: 1
    visible: false
    Accessible.role: Accessible.Notification
    Accessible.name: said

    // `what`: a text, or a list of texts said as one, each as a sentence.
    function say(what) {
        const text = Array.isArray(what) ? SpokenEvent.joined(what) : what
        if (!text)
            return
        note.pending = text
        const window = note.Window.window
        if (window)
            window.update()
    }

    readonly property Connections frames: Connections {
        target: note.pending !== "" ? note.Window.window : null
        function onAfterAnimating() {
            note.said = note.pending
            note.pending = ""
            // A change of visibility is what the screen reader takes as the notification.
            note.visible = true
            SpokenEvent.send(note, note.said)
            hide.restart()
        }
    }

    // Gone again at once. (Hidden in the same breath, the notification has left Orca 43
    // stuck on it now and then.)
    Timer {
        id: hide
        interval: 0
        onTriggered: note.visible = false
    }
}
