import QtQuick

// A text of the window, read to assistive technology as it is shown: Qt Quick gives a plain
// Text no accessible element of its own.
Text {
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
