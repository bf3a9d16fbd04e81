import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts

// The amber panel that names the file just written; "OK" closes it.
Rectangle {
    id: panel

    required property MainWindowInterface window

    implicitHeight: 78
    radius: 6
    color: Theme.notice
    // The standard button in its light variant, readable on the amber panel.
    Universal.theme: Universal.Light

    RowLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 12

        ColumnLayout {
            objectName: "text_column"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: title.implicitWidth
            spacing: 3
            // A notice longer than the panel is cut at the panel, which never grows.
            clip: true

            Text {
                id: title
                objectName: "title"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: implicitHeight
                text: "REPORT SALVATO"
                textFormat: Text.PlainText
                font.pixelSize: 17
                font.weight: Font.ExtraBold
                color: Theme.notice_text
                verticalAlignment: Text.AlignTop
            }

            Text {
                objectName: "notice"
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: panel.window ? panel.window.saved_notice_text : ""
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.notice_text
                // Paths have no spaces to break at: break anywhere when a word is too long.
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                verticalAlignment: Text.AlignTop
            }
        }

        Button {
            objectName: "ok_button"
            Layout.fillHeight: true
            text: "OK"
            onClicked: {
                if (panel.window)
                    panel.window.saved_notice_visible = false
            }
        }
    }
}
