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

    // The panel's two lines are spoken as it appears, and again with each later export, of
    // the same file too: after the export's status line, as when the panel appears.
    readonly property string file_line: window ? window.saved_notice_text : ""
    function speak() { spoken.say([title.text, file_line]) }
    Connections {
        target: panel.window
        function onSaved_notice_text_written() { Qt.callLater(panel.speak) }
    }
    Component.onCompleted: speak()

    Announcement {
        id: spoken
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 12

        // Title and notice placed by hand rather than by a layout: a layout reads the
        // notice's wrapped height before the notice has its width, and on the first showing
        // left the notice right under the title. The height the two texts leave is shared
        // equally between their boxes, each text at the top of its box.
        Item {
            id: text_column
            objectName: "text_column"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: title.implicitWidth
            // A notice longer than the panel ends in "…", whole under the pointer.
            clip: true

            readonly property real spare: Math.max(0, height - 3 - title.implicitHeight - notice.implicitHeight) / 2

            PageText {
                id: title
                objectName: "title"
                width: text_column.width
                height: implicitHeight + text_column.spare
                text: "REPORT SALVATO"
                textFormat: Text.PlainText
                font.pixelSize: 17
                font.weight: Font.ExtraBold
                color: Theme.notice_text
                verticalAlignment: Text.AlignTop
            }

            PageText {
                id: notice
                objectName: "notice"
                y: title.height + 3
                width: text_column.width
                // As many lines as the panel holds under the title.
                maximumLineCount: Math.max(1, Math.floor((text_column.height - 3 - title.implicitHeight + 1)
                                                         / notice_metrics.height))
                text: panel.file_line
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.notice_text
                // Paths have no spaces to break at: break anywhere when a word is too long.
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                elide: Text.ElideRight
                verticalAlignment: Text.AlignTop

                TextTip {}
            }

            FontMetrics {
                id: notice_metrics
                font: notice.font
            }
        }

        PushButton {
            objectName: "ok_button"
            Layout.fillHeight: true
            text: "OK"
            onClicked: {
                if (panel.window)
                    panel.window.saved_notice_visible = false
            }
            // Return confirms a notice, as Space does.
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
        }
    }
}
