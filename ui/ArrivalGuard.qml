import QtQuick
import Velmora

// Put inside a button that can come to the place of another one. Once a click has brought
// it under the pointer (built there, or moved there by its layout), a mouse press on it does
// nothing for the system's double-click interval, or until the pointer moves farther than a
// double click may: the second click of a double click never acts on the button that has
// just taken the place of the one clicked. A button that a wheel turn or a key brought there
// takes the next click at once. Keys and assistive technology press it as ever.
Item {
    id: guard

    // Whether presses are ignored now.
    readonly property bool holding: held.holding

    anchors.fill: parent
    z: 1

    QtObject {
        id: held
        property bool holding: false
        // The button's place in the window when last looked at, null while it has none.
        property var place: null
        // Where the pointer stood when the button came under it.
        property var pointer: undefined
    }

    function place_now() {
        if (!guard.visible || !guard.Window.window || guard.width <= 0 || guard.height <= 0)
            return null
        return guard.mapToItem(null, 0, 0, guard.width, guard.height)
    }

    function covers(place, pointer) {
        return place !== null && pointer !== undefined && pointer.x >= place.x && pointer.y >= place.y
            && pointer.x < place.x + place.width && pointer.y < place.y + place.height
    }

    // Compares the button's place with the last one seen, while the pointer stood at
    // `pointer`: the button has come under it if it covers it now and did not before. A
    // button that only shifts under the pointer is still the one the user aimed at. Only a
    // click can be the first of a double click.
    function look(pointer) {
        const now = guard.place_now()
        const came = guard.covers(now, pointer) && !guard.covers(held.place, pointer)
        held.place = now
        if (came && PointerWatch.click_is_recent(guard.Window.window)) {
            held.pointer = pointer
            held.holding = true
            hold_time.restart()
        }
    }

    function far(pointer) {
        const limit = Qt.styleHints.mouseDoubleClickDistance
        return Math.abs(pointer.x - held.pointer.x) > limit || Math.abs(pointer.y - held.pointer.y) > limit
    }

    Timer {
        id: hold_time
        interval: Qt.styleHints.mouseDoubleClickInterval
        onTriggered: held.holding = false
    }

    // Takes the presses while holding; otherwise they go to the button.
    MouseArea {
        anchors.fill: parent
        enabled: held.holding
        acceptedButtons: Qt.AllButtons
    }

    // Every frame, after its layouts: the button may have been moved.
    Connections {
        target: guard.Window.window
        function onAfterAnimating() { guard.look(PointerWatch.position_in(guard.Window.window)) }
    }

    // Every mouse event, before the window delivers it: a press may come before any frame
    // has shown the button's new place, which it took while the pointer was still where it
    // was seen before.
    Connections {
        target: PointerWatch
        function onSeen(window, position, before) {
            if (window !== guard.Window.window)
                return
            guard.look(before)
            if (held.holding && guard.far(position))
                held.holding = false
        }
    }

    Component.onCompleted: look(PointerWatch.position_in(guard.Window.window))
}
