import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// The outcome of the last accepted manual check, at the foot of the operation form. It
// exists only while the window holds a result, and shows the window's texts as they are.
PageCard {
    id: panel

    required property MainWindowInterface window

    // 165, or more when the detail wraps to more lines than that holds.
    implicitHeight: Math.max(165, rows.implicitHeight + 24)

    // Rows stacked from the top.
    ColumnLayout {
        id: rows
        x: 12
        y: 12
        width: panel.width - 24
        spacing: 8

        PageText {
            objectName: "verdict"
            Layout.fillWidth: true
            text: panel.window ? panel.window.op_verdict : ""
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.weight: Font.ExtraBold
            // Only an operation that may go ahead is drawn in the accent colour.
            color: text === "PUOI PROCEDERE" ? Theme.accent : Theme.notice
            wrapMode: Text.NoWrap
        }

        PageText {
            objectName: "detail"
            Layout.fillWidth: true
            text: panel.window ? panel.window.op_result : ""
            textFormat: Text.PlainText
            color: Theme.text
            wrapMode: Text.WordWrap
        }

        PushButton {
            objectName: "export_button"
            Layout.fillWidth: true
            Layout.minimumHeight: implicitHeight
            text: "Esporta report di monitoraggio"
            onClicked: if (panel.window) panel.window.save_monitoring_report()
        }
    }
}
