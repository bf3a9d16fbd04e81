import QtQuick
import QtQuick.Controls

// The toolkit's standard push button, whose press by assistive technology is a click: the
// same handlers in the same order. Qt Quick's Button only announces that press.
Button {
    id: control

    // Qt Quick's accessibility calls this for the press. (A handler of Accessible.pressAction
    // would do the same, but makes Qt list the action twice.)
    function accessiblePressAction() {
        if (control.enabled)
            control.clicked()
    }
}
