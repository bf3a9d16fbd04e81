import QtQuick
import QtQuick.Layouts
import Velmora

// One place of the guided check page's column: the block exists only while `shown` holds
// and, when absent, takes no room. The block is exactly as high as `fixed_height` or, when
// that is not set, as its own height; its minimum width is the one it declares.
Loader {
    id: slot

    property bool shown: false
    property real fixed_height: -1

    readonly property real block_height: fixed_height >= 0 ? fixed_height
                                                           : (item ? item.implicitHeight : 0)

    active: shown
    visible: shown

    Layout.fillWidth: true
    Layout.minimumWidth: item ? item.Layout.minimumWidth : 0
    Layout.minimumHeight: block_height
    Layout.preferredHeight: block_height
    Layout.maximumHeight: block_height
}
