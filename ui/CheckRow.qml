import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T

// A tick box with a label; a click anywhere on the row toggles it. The toggle does not
// break a binding of `checked`, so an owner links it two-way to a window property with
//     checked: window.op_labelled
//     onToggled: window.op_labelled = checked
// and the row follows later changes of the property too.
T.AbstractButton {
    id: control

    checkable: true
    implicitHeight: 28
    implicitWidth: contentItem.implicitWidth
    padding: 0
    focusPolicy: Qt.NoFocus

    // Assistive technology meets the two texts.
    Accessible.ignored: true

    contentItem: RowLayout {
        spacing: 10

        Rectangle {
            objectName: "box"
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            Layout.alignment: Qt.AlignTop
            radius: 3
            border.width: 1
            border.color: Theme.secondary_text
            color: control.checked ? Theme.accent : "transparent"

            PageText {
                objectName: "tick"
                x: (18 - width) / 2
                y: (18 - height) / 2
                text: control.checked ? "✓" : ""
                font.pixelSize: 14
                font.weight: Font.ExtraBold
                color: Theme.tick
            }
        }

        PageText {
            objectName: "label"
            Layout.preferredHeight: 28
            text: control.text
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.text
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignTop
            wrapMode: Text.NoWrap
        }

        Item {
            objectName: "filler"
            Layout.fillWidth: true
            Layout.preferredHeight: 28
        }
    }
}
