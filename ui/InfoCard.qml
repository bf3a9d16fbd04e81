import QtQuick

// A paragraph of secondary text. The page sets its text and geometry and, for long
// paragraphs, wrapMode; it may change the font size and the colour.
PageText {
    font.pixelSize: 13
    color: Theme.secondary_text
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignTop
}
