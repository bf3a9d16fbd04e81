import QtQuick

// The title line of a page. The page sets its text and geometry.
PageText {
    font.pixelSize: 24
    font.weight: Font.Bold
    color: Theme.text
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignTop
}
