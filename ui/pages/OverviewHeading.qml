import QtQuick

// A section heading of the overview and information pages.
OverviewLine {
    font.pixelSize: 18
    font.weight: Font.Bold
}
