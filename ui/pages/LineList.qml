import QtQuick
import QtQuick.Controls
import Velmora

// A list of records, one per line of `text`, filling the box it is put in; a list longer than
// the box scrolls inside it. Tab reaches the list as one stop, on its current line; Up and
// Down, Page Up and Page Down, Home and End move between the lines and the views follow, so
// that a screen reader reads each line as it gets the focus. Tab and Shift+Tab leave it.
// Assistive technology meets a list named `name` with one item per line. A click on a line
// gives it the focus.
ScrollFrame {
    id: list

    property string text
    // What assistive technology calls the list: the heading it stands under.
    property string name
    property color color: Theme.text
    // Where the lines stand in the box.
    property real inset_x: 0
    property real inset_y: 0

    // The line that the focus enters: the first, until the user has been in the list; then
    // the line left, kept on its record across a change of the text.
    property int current: 0
    property bool visited: false
    readonly property var lines: text === "" ? [] : text.split("\n")
    readonly property int count: shown.count

    // The lines shown. Records come newest first: new ones are put above the lines already
    // there, which stay (the focus with them, unannounced), and the oldest drop off the foot.
    ListModel {
        id: shown
    }
    onLinesChanged: update_lines()
    Component.onCompleted: update_lines()

    function update_lines() {
        const old = []
        for (let i = 0; i < shown.count; ++i)
            old.push(shown.get(i).record)
        const now = list.lines
        // How many lines came on top, when the rest begins as the lines shown did.
        let added = -1
        for (let k = 0; k < now.length && added < 0; ++k) {
            const kept = now.length - k
            if (kept > old.length)
                continue
            let same = true
            for (let i = 0; i < kept && same; ++i)
                same = now[k + i] === old[i]
            if (same)
                added = k
        }
        // The line the reader keeps in sight: the one with the focus, or else the first one
        // seen in the box, unless the box stands at its top, where the newest are to be seen.
        const flick = list.contentItem
        const focused = list.focused_line()
        const held = focused ? focused : flick.contentY > 0 ? list.first_seen() : null
        const place = held ? held.y - flick.contentY : 0
        const held_index = held ? held.index : -1
        if (added < 0) {
            shown.clear()
            for (const line of now)
                shown.append({ record: line })
        } else {
            const kept = now.length - added
            if (old.length > kept)
                shown.remove(kept, old.length - kept)
            for (let i = added - 1; i >= 0; --i)
                shown.insert(0, { record: now[i] })
            if (list.visited)
                list.current += added
        }
        list.current = Math.max(0, Math.min(list.current, shown.count - 1))
        // Its record, moved down by the lines that came above it, if it is still listed.
        const still = held && added >= 0 ? list.entry(held_index + added) : null
        if (still) {
            // The record keeps its place in the box as lines come above it.
            column.forceLayout()
            const foot = Math.max(0, flick.contentHeight - flick.height)
            flick.contentY = Math.max(0, Math.min(foot, still.y - place))
        } else if (focused && lines_scope.activeFocus) {
            // Its record is gone: the nearest line takes the focus.
            Qt.callLater(() => { if (lines_scope.activeFocus) list.go_to(list.current) })
        }
    }

    // The first line, whole or in part, in the box's view.
    function first_seen() {
        const top = list.contentItem.contentY - lines_scope.y
        for (let i = 0; i < lines_repeater.count; ++i) {
            const line = lines_repeater.itemAt(i)
            if (line && line.y + line.height > top)
                return line
        }
        return null
    }

    // The line that has the focus, if one has.
    function focused_line() {
        for (let i = 0; i < lines_repeater.count; ++i) {
            const line = lines_repeater.itemAt(i)
            if (line && line.activeFocus)
                return line
        }
        return null
    }

    // Sized by the box, as the view's own size follows its content.
    anchors.fill: parent
    contentWidth: parent.width
    contentHeight: lines_scope.height + 2 * inset_y

    function entry(index) {
        return index >= 0 && index < lines_repeater.count ? lines_repeater.itemAt(index) : null
    }

    // Gives the focus to the line, and shows it in the box and in the page around it.
    function go_to(index) {
        const target = list.entry(Math.max(0, Math.min(list.count - 1, index)))
        if (!target)
            return
        list.current = target.index
        list.visited = true
        target.forceActiveFocus(Qt.OtherFocusReason)
        list.show_entry(target)
    }

    // The box first, with the room the box leaves around its lines, then the page: the page
    // must see where the box has put the line.
    function show_entry(target) {
        list.show_in_box(target)
        // The page shows the whole box where it can, and the line in any case.
        for (let up = list.parent; up; up = up.parent) {
            if (up instanceof ScrollFrame)
                up.reveal_block(list, target)
        }
    }

    // The line clicked takes the focus where it is: only the box moves, to show it whole.
    function take_click(target) {
        list.current = target.index
        list.visited = true
        lines_scope.clicking = true
        target.forceActiveFocus(Qt.MouseFocusReason)
        lines_scope.clicking = false
        list.show_in_box(target)
    }

    function show_in_box(target) {
        const flick = list.contentItem
        const top = lines_scope.y + target.y
        const bottom = top + target.height
        const view = list.view_height()
        const foot = Math.max(0, flick.contentHeight - flick.height)
        if (top - list.inset_y < flick.contentY)
            flick.contentY = Math.max(0, top - list.inset_y)
        else if (bottom + list.inset_y > flick.contentY + view)
            flick.contentY = Math.min(foot, bottom + list.inset_y - view)
    }

    // How many lines one view of the box holds, at least one.
    function lines_per_view() {
        const first = list.entry(0)
        const line = first && first.lineCount > 0 ? (first.height + column.spacing) / first.lineCount : 16
        return Math.max(1, Math.floor((list.view_height() - 2 * list.inset_y) / line))
    }

    FocusScope {
        id: lines_scope
        objectName: "lines"
        x: list.inset_x
        y: list.inset_y
        width: list.parent.width - 2 * list.inset_x
        height: Math.max(column.height, list.parent.height - 2 * list.inset_y)
        activeFocusOnTab: list.count > 0
        Accessible.role: Accessible.List
        Accessible.name: list.name

        // The focus reaches the list from the keys: its current line takes it and is shown.
        // A line clicked has it already and stays where it is.
        property bool clicking: false
        onActiveFocusChanged: {
            if (activeFocus && !clicking)
                Qt.callLater(() => { if (lines_scope.activeFocus) list.go_to(list.current) })
        }

        Keys.onPressed: event => {
            if (event.modifiers & (Qt.AltModifier | Qt.MetaModifier | Qt.ShiftModifier))
                return
            switch (event.key) {
            case Qt.Key_Up: list.go_to(list.current - 1); break
            case Qt.Key_Down: list.go_to(list.current + 1); break
            case Qt.Key_PageUp: list.go_to(list.current - list.lines_per_view()); break
            case Qt.Key_PageDown: list.go_to(list.current + list.lines_per_view()); break
            case Qt.Key_Home: list.go_to(0); break
            case Qt.Key_End: list.go_to(list.count - 1); break
            default: return
            }
            event.accepted = true
        }

        // The lines stand apart by the width of the focus frame, which lies between them.
        Column {
            id: column
            width: parent.width
            spacing: 2

            Repeater {
                id: lines_repeater
                model: shown

                PageText {
                    id: line
                    required property string record
                    required property int index
                    objectName: "line_" + index
                    width: column.width
                    text: record
                    textFormat: Text.PlainText
                    font.family: "Consolas"
                    font.pixelSize: 12
                    color: list.color
                    // A name without spaces (up to 500 characters) wraps too, instead of
                    // running past the box where nothing scrolls sideways.
                    wrapMode: Text.Wrap
                    Accessible.focusable: true
                    Accessible.role: Accessible.ListItem

                    // A click puts the focus on the line, and the keys go on from there.
                    TapHandler {
                        onTapped: list.take_click(line)
                    }

                    // The focus frame of the window's controls, around the line.
                    Rectangle {
                        objectName: "focus_frame"
                        anchors.fill: parent
                        anchors.margins: -2
                        anchors.leftMargin: -5
                        anchors.rightMargin: -5
                        z: -1
                        visible: line.activeFocus
                        color: "transparent"
                        border.width: 2
                        border.color: Theme.accent
                        radius: 2
                    }
                }
            }
        }
    }
}
