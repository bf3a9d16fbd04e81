import QtQuick
import QtQuick.Layouts
import Velmora

// A line of text in a page column: as wide as the column, never wrapped, and never
// narrower than its text, so a narrow page scrolls sideways instead of cutting it.
PageText {
    Layout.fillWidth: true
    Layout.minimumWidth: implicitWidth
    textFormat: Text.PlainText
    color: Theme.text
    wrapMode: Text.NoWrap
}
