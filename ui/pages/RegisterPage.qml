import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// Page 4: the checked operations and the saved guided checks of the register, as the
// view refresh writes them, and the two exports.
OverviewPageFrame {
    id: page

    required property MainWindowInterface window

    row_spacing: 12

    // A list as the register gives it, in a box whose height never follows the list: a
    // longer list scrolls inside the box, its bar at the box's right edge.
    component ListBox: PageCard {
        id: box
        property alias text: list.text
        property alias name: list.name
        Layout.fillWidth: true
        Layout.fillHeight: true

        LineList {
            id: list
            inset_x: 14
            inset_y: 12
            color: "#B7C8E2"
        }
    }

    // As tall as the tallest of its title and buttons; only the boxes take spare height.
    RowLayout {
        Layout.fillWidth: true
        Layout.fillHeight: false
        spacing: 0

        PageHeader {
            Layout.fillHeight: true
            text: "Registro locale"
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        PushButton {
            Layout.fillHeight: true
            text: "Report .txt"
            onClicked: page.window?.save_txt()
        }
        PushButton {
            Layout.fillHeight: true
            text: "Registro .json"
            onClicked: page.window?.save_register()
        }
    }

    InfoCard {
        Layout.fillWidth: true
        text: "Qui trovi i Controlli guidati e le operazioni salvate sul computer. Report .txt esporta l'ultimo Controllo guidato; Registro .json esporta l'intero storico."
        wrapMode: Text.WordWrap
    }

    OverviewHeading {
        text: "Operazioni controllate"
    }

    // The two boxes share the spare height in equal parts.
    ListBox {
        objectName: "events_box"
        name: "Operazioni controllate"
        Layout.minimumHeight: 220
        Layout.preferredHeight: 220 + page.spare_height / 2
        text: page.window?.events_text ?? ""
    }

    OverviewHeading {
        text: "Controlli guidati"
    }

    ListBox {
        objectName: "assessments_box"
        name: "Controlli guidati"
        Layout.minimumHeight: 180
        Layout.preferredHeight: 180 + page.spare_height / 2
        text: page.window?.assessments_text ?? ""
    }
}
