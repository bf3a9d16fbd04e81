import QtQuick
import Velmora
import "focus.js" as Focus

// Moves the keyboard focus into content that has just been shown, once the next frame's
// layouts have placed it: a scroll view then brings the control into view where it really
// stands, and a page that is left before that frame asks for nothing.
QtObject {
    id: request

    required property Window window
    // What to enter at the next frame; null again once done, or if it goes away before.
    property Item container: null
    property bool keys: false

    // Content entered by keys is shown from its top in the page around it, its title and
    // what it begins with above the control, as far as the control stays in view.
    function show_from_top(container) {
        let page = null
        for (let up = container.parent; up; up = up.parent) {
            if (up instanceof ScrollFrame)
                page = up
        }
        if (page)
            page.reveal_block(container, request.window.activeFocusItem)
    }

    // `keys`: the user works with keys, so the control shows its focus frame.
    function enter(container, keys) {
        request.container = container
        request.keys = keys
        if (request.window)
            request.window.update()
    }

    readonly property Connections frames: Connections {
        target: request.container ? request.window : null
        function onAfterAnimating() {
            const container = request.container
            request.container = null
            if (!Focus.enter(container, request.keys))
                return
            SpokenEvent.focus_moved(request.window.activeFocusItem)
            if (request.keys)
                request.show_from_top(container)
        }
    }
}
