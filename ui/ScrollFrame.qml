import QtQuick
import QtQuick.Controls
import Velmora

// A scroll view whose bars exist only while the content overflows in their direction, and
// then always show: the style's bars stay in place, invisible, when nothing scrolls and take
// the clicks meant for what is drawn under them. A control that takes the keyboard focus is
// scrolled into view.
ScrollView {
    id: frame

    // Assistive technology meets what the view shows, not the view; its scroll bars only
    // where the page offers them.
    property bool bars_exposed: false
    Accessible.ignored: true

    ScrollBar.vertical: FrameScrollBar {
        parent: frame
        orientation: Qt.Vertical
        x: frame.mirrored ? 0 : frame.width - width
        y: frame.topPadding
        // The corner belongs to neither bar.
        height: frame.availableHeight - (frame.ScrollBar.horizontal.visible ? frame.ScrollBar.horizontal.height : 0)
    }

    ScrollBar.horizontal: FrameScrollBar {
        parent: frame
        orientation: Qt.Horizontal
        x: frame.leftPadding + (frame.mirrored && frame.ScrollBar.vertical.visible ? frame.ScrollBar.vertical.width : 0)
        y: frame.height - height
        width: frame.availableWidth - (frame.ScrollBar.vertical.visible ? frame.ScrollBar.vertical.width : 0)
    }

    // Drawn whole from the moment it is needed: the style's bar fades in and out instead.
    component FrameScrollBar: ScrollBar {
        id: bar
        // A part of a pixel left over is no reason to scroll.
        readonly property bool overflows: size < 0.999
        Accessible.ignored: !frame.bars_exposed
        policy: overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        visible: overflows
        enabled: overflows
        states: []
        transitions: []

        contentItem: Rectangle {
            implicitWidth: 10
            implicitHeight: 10
            radius: 5
            color: bar.pressed ? Theme.accent : bar.hovered ? Theme.secondary_text : Theme.field_border
        }
        background: Rectangle {
            implicitWidth: 12
            implicitHeight: 12
            color: Theme.side_background
            opacity: 0.6
        }
    }

    // Scrolls the least that shows the whole item, or its top (its start) when it is taller
    // (wider) than the view.
    function reveal(item) {
        const flick = frame.contentItem
        if (!item || !flick || !flick.contentItem)
            return
        let inside = false
        for (let up = item.parent; up && !inside; up = up.parent)
            inside = up === flick.contentItem
        if (!inside)
            return
        const r = item.mapToItem(flick.contentItem, 0, 0, item.width, item.height)
        const margin = 8
        // What the bars leave of the view.
        const view_w = flick.width - (frame.ScrollBar.vertical.visible ? frame.ScrollBar.vertical.width : 0)
        const view_h = frame.view_height()
        const max_y = Math.max(0, flick.contentHeight - flick.height)
        if (r.y < flick.contentY || r.height > view_h)
            flick.contentY = Math.min(max_y, Math.max(0, r.y - margin))
        else if (r.y + r.height > flick.contentY + view_h)
            flick.contentY = Math.min(max_y, r.y + r.height + margin - view_h)
        // An item wider than the view is shown from its start, and is left where it is while
        // its start is in view: moving it to the edge would cut what lies left of it for nothing.
        const max_x = Math.max(0, flick.contentWidth - flick.width)
        if (r.x < flick.contentX || (r.width > view_w && r.x + margin > flick.contentX + view_w))
            flick.contentX = Math.min(max_x, Math.max(0, r.x - margin))
        else if (r.width <= view_w && r.x + r.width > flick.contentX + view_w)
            flick.contentX = Math.min(max_x, r.x + r.width + margin - view_w)
    }

    // Shows the block whole, or from its top when it is taller than the view, as long as the
    // start of the control inside it stays in view; otherwise the control.
    function reveal_block(block, control) {
        frame.reveal(block)
        const flick = frame.contentItem
        if (!control || !flick || !flick.contentItem)
            return
        const r = control.mapToItem(flick.contentItem, 0, 0, control.width, control.height)
        const start = Math.min(r.height, 48)
        if (r.y < flick.contentY || r.y + start > flick.contentY + frame.view_height())
            frame.reveal(control)
    }

    // The height of the view that the horizontal bar leaves.
    function view_height() {
        const flick = frame.contentItem
        return flick.height - (frame.ScrollBar.horizontal.visible ? frame.ScrollBar.horizontal.height : 0)
    }

    function is_arrow(key) {
        return key === Qt.Key_Up || key === Qt.Key_Down || key === Qt.Key_Left || key === Qt.Key_Right
    }

    // Moves a flickable's view by dx, dy, no farther than its content goes.
    function move_view(flick, dx, dy) {
        if (dy !== 0)
            flick.contentY = Math.max(0, Math.min(flick.contentHeight - flick.height, flick.contentY + dy))
        if (dx !== 0)
            flick.contentX = Math.max(0, Math.min(flick.contentWidth - flick.width, flick.contentX + dx))
    }

    // Moves the view for a key that no control used: a step for an arrow, a view less a step
    // for Page Up, Page Down and Space (Shift+Space goes up), the top or the foot for Home
    // and End with or without Ctrl. The arrows stay with a text field or area that has the
    // focus, as its caret's keys. Returns whether the key was one of these.
    function scroll_by_key(key, modifiers) {
        const flick = frame.contentItem
        if (!flick)
            return false
        if (modifiers & (Qt.AltModifier | Qt.MetaModifier))
            return false
        const focused = frame.Window.activeFocusItem
        const text_focused = focused instanceof TextInput || focused instanceof TextEdit
        const ctrl = (modifiers & Qt.ControlModifier) !== 0
        const shift = (modifiers & Qt.ShiftModifier) !== 0
        const step = 40
        const page = Math.max(step, frame.view_height() - step)
        let dx = 0
        let dy = 0
        switch (key) {
        case Qt.Key_PageDown: dy = page; break
        case Qt.Key_PageUp: dy = -page; break
        case Qt.Key_Space:
            if (ctrl)
                return false
            dy = shift ? -page : page
            break
        case Qt.Key_Home: dy = -Infinity; break
        case Qt.Key_End: dy = Infinity; break
        case Qt.Key_Down: dy = step; break
        case Qt.Key_Up: dy = -step; break
        case Qt.Key_Right: dx = step; break
        case Qt.Key_Left: dx = -step; break
        default: return false
        }
        if (frame.is_arrow(key) && (text_focused || ctrl))
            return false
        frame.move_view(flick, dx, dy)
        return true
    }

    // A key that a control inside left unused moves the page's own view, the outermost, not
    // a box inside the page. The style's view would move itself with the arrows alone, in
    // steps of its own and under a text field's caret too.
    Keys.onPressed: event => {
        let page = frame
        for (let up = frame.parent; up; up = up.parent) {
            if (up instanceof ScrollFrame)
                page = up
        }
        event.accepted = page.scroll_by_key(event.key, event.modifiers) || frame.is_arrow(event.key)
    }

    // The style's scroll view keeps every wheel turn that its view cannot follow; at the end
    // of a box inside a page the turn goes on to the page.
    data: [
        WheelHandler {
            target: null
            onWheel: event => frame.pass_on(event)
        },
        HoverHandler {
            id: pointer
            onPointChanged: frame.take_anchor()
            onHoveredChanged: frame.take_anchor()
        },
        Instantiator {
            // Any of these moving in the layout moves the anchor.
            model: held.chain
            delegate: Connections {
                required property Item modelData
                target: modelData
                function onYChanged() { frame.keep_anchor() }
            }
        }
    ]

    // What lies under the pointer stays there while the content changes its height around
    // it (a block appearing or going above or below it), as far as the content allows. A page
    // takes part by letting its content height be at least `held_height`. Not while the user
    // works with the keys: a pointer that only rests holds nothing, and the page stays put.
    readonly property real held_height: held.floor

    QtObject {
        id: held
        // The content does not end above what the view shows now, so a block going away below
        // the view does not pull the content down; scrolling back up gives the room back.
        property real floor: 0
        // The deepest item under the pointer, it and its ancestors inside the content, and
        // where its top is in the view.
        property Item anchor: null
        readonly property var chain: {
            const items = []
            for (let up = anchor; up && up !== frame.contentItem.contentItem; up = up.parent)
                items.push(up)
            return items
        }
        property real anchor_y: 0
        property bool moving: false
    }

    function content_y_of(item) {
        return item.mapToItem(frame.contentItem.contentItem, 0, 0).y
    }

    function pointer_resting() {
        return PointerWatch.keys_since_pointer(frame.Window.window)
    }

    function take_anchor() {
        const flick = frame.contentItem
        let found = null
        if (pointer.hovered && !frame.pointer_resting() && flick && flick.contentItem) {
            let item = flick.contentItem
            let p = frame.mapToItem(item, pointer.point.position.x, pointer.point.position.y)
            for (let child = item.childAt(p.x, p.y); child; child = item.childAt(p.x, p.y)) {
                p = item.mapToItem(child, p.x, p.y)
                item = child
                found = child
            }
        }
        held.anchor = found
        if (found)
            held.anchor_y = frame.content_y_of(found) - flick.contentY
    }

    function keep_anchor() {
        const flick = frame.contentItem
        const a = held.anchor
        if (held.moving || !a || !a.visible || !flick || frame.pointer_resting())
            return
        let wanted = Math.max(0, frame.content_y_of(a) - held.anchor_y)
        if (Math.abs(wanted - flick.contentY) < 0.5)
            return
        held.moving = true
        held.floor = Math.max(held.floor, wanted + flick.height)
        // A page that keeps no room below its content stops at its end.
        wanted = Math.min(wanted, Math.max(0, flick.contentHeight - flick.height))
        flick.contentY = wanted
        held.moving = false
    }

    // Scrolls to the top with nothing held: for a page that changes all it shows.
    function show_top() {
        held.anchor = null
        frame.contentItem.contentY = 0
        held.floor = 0
    }

    // Lets go of what was held, for a page whose blocks have given way to others: the
    // content ends where it ends again, and the view no lower than that.
    function let_go() {
        const flick = frame.contentItem
        held.anchor = null
        held.floor = 0
        if (flick)
            flick.contentY = Math.max(0, Math.min(flick.contentY, flick.contentHeight - flick.height))
    }

    // After the change that moved the view has settled: the view may have moved because the
    // content height that depends on the floor changed. Scrolling never makes the content
    // longer: a wheel's glide past the end comes back to it.
    function lower_floor() {
        const flick = frame.contentItem
        if (flick)
            held.floor = Math.min(flick.contentY + flick.height, flick.contentHeight)
    }

    Connections {
        target: frame.contentItem
        function onContentYChanged() {
            Qt.callLater(frame.lower_floor)
            // Scrolled: another item is under the pointer now.
            if (!held.moving)
                frame.take_anchor()
        }
    }

    function pass_on(event) {
        let outer = frame.parent
        while (outer && !(outer instanceof Flickable))
            outer = outer.parent
        if (!outer)
            return
        // As far as the view's own wheel moves for one notch.
        const notch = Qt.styleHints.wheelScrollLines * 24
        const dy = event.pixelDelta.y !== 0 ? -event.pixelDelta.y : -event.angleDelta.y / 120 * notch
        const dx = event.pixelDelta.x !== 0 ? -event.pixelDelta.x : -event.angleDelta.x / 120 * notch
        frame.move_view(outer, dx, dy)
    }

    // Shows the focused control unless the pointer put the focus there. Content that holds the
    // focus for the next Tab (an item with no reason of its own) stays where the user is looking.
    function reveal_focus() {
        const focused = frame.Window.activeFocusItem
        if (focused && focused.focusReason !== undefined && focused.focusReason !== Qt.MouseFocusReason)
            frame.reveal(focused)
    }

    // A view made shorter under the focus (the saved-file panel shown below the page) keeps
    // the control the keys are on in sight.
    Connections {
        target: frame.contentItem
        function onHeightChanged() { frame.reveal_focus() }
    }

    Connections {
        target: frame.Window.window
        function onActiveFocusItemChanged() { frame.reveal_focus() }
    }
}
