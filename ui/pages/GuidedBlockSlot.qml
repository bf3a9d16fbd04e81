import QtQuick
import QtQuick.Layouts
import Velmora

// One place of the guided check page's column: the block exists only while `shown` holds
// and, when absent, takes no room. The block is as high as `fixed_height`, or as its own
// height when that is not set or is more (wrapped text on a narrow page); its minimum width
// is the one it declares.
Loader {
    id: slot

    property bool shown: false
    property real fixed_height: -1

    readonly property real block_height: Math.max(fixed_height, item ? Math.ceil(item.implicitHeight) : 0)

    active: shown
    visible: shown

    Layout.fillWidth: true
    Layout.minimumWidth: item ? item.Layout.minimumWidth : 0
    Layout.minimumHeight: block_height
    Layout.preferredHeight: block_height
    Layout.maximumHeight: block_height
}
