import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// The frame of an overview or information page: a scroll view over one column with 28 px
// of padding on every side. The content is as wide as the page, or as the column's widest
// unbreakable row when that is wider, and as high as the page, or as the column's rows
// when they need more; beyond that the page scrolls. Rows declared inside go into the
// column, which lays them out with the page's `row_spacing`.
ScrollFrame {
    id: frame

    property alias row_spacing: column.spacing
    default property alias rows: column.data
    // Whether the column stops at its rows' own height, leaving the spare height of a
    // tall page empty below them, instead of spreading itself over the whole page.
    property bool rows_at_top: false

    // Height beyond the column's minimum, for pages whose rows share it out themselves.
    readonly property real spare_height: Math.max(0, column.height - column.Layout.minimumHeight)

    // The window gives the page the whole page area; the page asks for nothing more.
    implicitWidth: 0
    implicitHeight: 0
    // The page scrolls over what the column needs at least; a larger page area shows the
    // column whole, spread over the area's width and height.
    contentWidth: column.Layout.minimumWidth + 56
    contentHeight: column.Layout.minimumHeight + 56

    ColumnLayout {
        id: column
        objectName: "page_column"
        x: 28
        y: 28
        readonly property real spread_height: Math.max(frame.availableHeight, frame.contentHeight) - 56
        width: Math.max(frame.availableWidth, frame.contentWidth) - 56
        height: frame.rows_at_top ? Math.min(spread_height, implicitHeight) : spread_height
    }
}
