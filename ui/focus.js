.pragma library

// Moving the keyboard focus into content that has just been shown, so that the next Tab
// and a screen reader start there.

// The first control of the tab chain inside `container`, or null when it has none.
function first_control(container) {
    if (!container || !container.visible)
        return null
    const first = container.nextItemInFocusChain(true)
    for (let up = first; up; up = up.parent) {
        if (up === container)
            return first
    }
    return null
}

// Whether the focus is on a control that shows its focus frame: the user works with keys.
// Read before the change, which may take that control away.
function by_keys(window) {
    const current = window ? window.activeFocusItem : null
    return !!current && current.visualFocus === true
}

// Moves the focus into `container`, if it holds a control. When the user works with keys
// its first control takes the focus, shows its focus frame and is scrolled into view. When
// the change came from the pointer (or from assistive technology) the container itself
// takes it, just before its first control: the next Tab reaches that control, as it would
// in content just opened, and the view stays where the user is looking.
function enter(container, keys) {
    const control = first_control(container)
    if (!control)
        return false
    if (keys)
        control.forceActiveFocus(Qt.TabFocusReason)
    else
        container.forceActiveFocus(Qt.MouseFocusReason)
    return true
}
