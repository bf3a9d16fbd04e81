import QtQuick
import QtQuick.Controls
import Velmora

// Page 3. Exists only while it is the current page: everything it shows comes from
// window properties and everything it does goes through window callbacks.
ScrollView {
    id: page

    required property MainWindowInterface window

    contentWidth: availableWidth

    Item {
        implicitWidth: page.availableWidth
        implicitHeight: header.y + header.height + 28

        PageHeader {
            id: header
            x: 28
            y: 28
            width: parent.width - 56
            height: 32
            text: "Controllo automatico"
        }
    }
}
