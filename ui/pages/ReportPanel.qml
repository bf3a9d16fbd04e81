import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// The saved report of the check with its coverage, its exports, the evidence folder and
// the way back to the answers or to a new check. 760 px high, or more when the wrapped
// texts of a narrow page need it: the report scrolls inside its text area, which takes the
// height the other rows leave.
GuidedCard {
    id: panel

    required property MainWindowInterface window

    readonly property string folder: window ? window.evidence_folder : ""
    // The report's result line, spoken as the report appears.
    readonly property string result_line: {
        const lines = (window ? window.report_text : "").split("\n")
        return lines.find(line => line.startsWith("RISULTATO: ")) || ""
    }

    implicitHeight: Math.max(760, rows.implicitHeight + 40)
    Layout.minimumWidth: Math.max(title.implicitWidth, coverage.implicitWidth, exports.implicitWidth,
                                  evidence_row.implicitWidth, final_row.implicitWidth) + 40

    Announcement {
        id: line_spoken
        objectName: "report_line_announcement"
    }

    ColumnLayout {
        id: rows
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        PageText {
            id: title
            Layout.fillWidth: true
            text: "Report completo del controllo"
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.weight: Font.Bold
            color: Theme.accent
        }

        PageText {
            id: coverage
            objectName: "coverage_line"
            Layout.fillWidth: true
            text: "Controlli richiesti già presenti: " + (panel.window ? panel.window.evidence_coverage : 0) + "%"
            textFormat: Text.PlainText
            font.weight: Font.Bold
            color: Theme.text
        }

        Paragraph {
            text: "SÌ = nessun blocco rilevato dalle risposte. NO = sono richieste azioni. DA VERIFICARE = mancano informazioni per concludere."
        }

        ScrollFrame {
            id: report_view
            objectName: "report_view"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 0
            // Room for a few lines of the report whatever the other rows need.
            Layout.minimumHeight: 160
            // The box is drawn here and the lines are cut at its padding, never in it: at
            // rest it shows whole lines, the height left over goes to the bottom padding.
            property real spare: 0
            implicitHeight: 0
            topPadding: 5
            bottomPadding: 7 + spare
            function fit_lines() {
                const line = report.lineCount > 0 ? report.positionToRectangle(0).height : 0
                spare = line > 0 ? (height - 12) % line : 0
            }
            onHeightChanged: fit_lines()
            background: Rectangle {
                radius: 4
                color: Theme.field_background
                border.width: report.activeFocus ? 2 : 1
                border.color: report.activeFocus ? Theme.field_focus_border : Theme.field_border
            }

            ThemedTextArea {
                id: report
                objectName: "report_area"
                topPadding: 0
                bottomPadding: 0
                background: null
                onContentHeightChanged: report_view.fit_lines()
                text: panel.window ? panel.window.report_text : ""
                textFormat: TextEdit.PlainText
                readOnly: true
                wrapMode: TextEdit.Wrap
                // Read with the keys as well as the mouse: a caret that the arrows, Page Up
                // and Page Down, Home and End (with Ctrl: the whole report) move, Shift
                // selecting, and that the view follows.
                selectByKeyboard: true
                cursorVisible: activeFocus
                Accessible.name: "Report"
                // A read-only text item draws no caret of its own.
                cursorDelegate: Rectangle {
                    id: caret
                    objectName: "report_caret"
                    width: 2
                    color: Theme.text
                    visible: report.cursorVisible
                    // It blinks at the system's rate, and shows whole as it moves.
                    Timer {
                        id: blink
                        interval: Math.max(1, Qt.styleHints.cursorFlashTime / 2)
                        running: caret.visible && Qt.styleHints.cursorFlashTime > 0
                        repeat: true
                        onTriggered: caret.opacity = caret.opacity > 0 ? 0 : 1
                        onRunningChanged: caret.opacity = 1
                    }
                    Connections {
                        target: report
                        function onCursorPositionChanged() {
                            caret.opacity = 1
                            blink.restart()
                        }
                    }
                }

                // The line the caret stands on, as the report shows it (a wrapped line in part).
                function caret_line() {
                    const r = report.positionToRectangle(report.cursorPosition)
                    const middle = r.y + r.height / 2
                    const start = report.positionAt(0, middle)
                    const end = report.positionAt(report.width, middle)
                    return report.getText(start, end)
                }
                // A screen reader says nothing of the line the caret comes to: it is said here,
                // once the key has moved the caret. A blank line, which the reader would not
                // call blank either, is said to be one.
                function speak_line() {
                    if (report.activeFocus)
                        line_spoken.say(report.caret_line() || "Riga vuota")
                }

                // The text item moves its caret by lines, not by views.
                Keys.onPressed: event => {
                    const by_line = event.key === Qt.Key_Up || event.key === Qt.Key_Down
                    const to_end = (event.key === Qt.Key_Home || event.key === Qt.Key_End)
                                   && (event.modifiers & Qt.ControlModifier)
                    if (by_line || to_end || event.key === Qt.Key_PageUp || event.key === Qt.Key_PageDown)
                        Qt.callLater(report.speak_line)
                    const down = event.key === Qt.Key_PageDown
                    if (!down && event.key !== Qt.Key_PageUp)
                        return
                    if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
                        return
                    const caret = report.cursorRectangle
                    const line = Math.max(1, caret.height)
                    // A view less one line, so that a line of the last view stays in sight.
                    const jump = Math.max(line, report_view.contentItem.height - line)
                    const target = report.positionAt(caret.x, caret.y + line / 2 + (down ? jump : -jump))
                    if (event.modifiers & Qt.ShiftModifier)
                        report.moveCursorSelection(target, TextEdit.SelectCharacters)
                    else
                        report.cursorPosition = target
                    event.accepted = true
                }

                TextContextMenu { target: report }
            }
        }

        // Whether the check is saved, or why not and what then.
        Paragraph {
            objectName: "report_note"
            text: panel.window ? panel.window.report_note : ""
        }

        Heading { text: "Salva una copia del report" }

        RowLayout {
            id: exports
            Layout.fillWidth: true
            Layout.minimumHeight: implicitHeight
            spacing: 8

            PushButton {
                text: "Testo (.txt)"
                onClicked: {
                    if (panel.window)
                        panel.window.save_txt()
                }
            }
            PushButton {
                text: "Word (.rtf)"
                onClicked: {
                    if (panel.window)
                        panel.window.save_rtf()
                }
            }
            PushButton {
                text: "PDF (.pdf)"
                onClicked: {
                    if (panel.window)
                        panel.window.save_pdf()
                }
            }
            Item {
                Layout.fillWidth: true
            }
        }

        Heading { text: "Fascicolo delle prove" }

        Paragraph {
            text: "Crea una cartella separata per questo controllo con report, checklist e spazio per i documenti. Un secondo clic aggiorna lo stesso fascicolo."
        }

        RowLayout {
            id: evidence_row
            Layout.fillWidth: true
            Layout.minimumHeight: 38
            Layout.maximumHeight: 38
            spacing: 8

            GradientButton {
                Layout.preferredWidth: 210
                text: "Crea fascicolo delle prove"
                base_color: "#FFCC00"
                hover_color: "#FFE16A"
                text_color: "#03143A"
                onClicked: {
                    if (panel.window)
                        panel.window.make_evidence_folder()
                }
            }
            GradientButton {
                Layout.preferredWidth: 150
                text: "Apri fascicolo"
                base_color: "#1769C2"
                hover_color: Theme.accent
                enabled: panel.folder !== ""
                onClicked: {
                    if (panel.window)
                        panel.window.show_evidence_folder()
                }
            }
            Item {
                Layout.fillWidth: true
            }
        }

        Loader {
            objectName: "evidence_path_slot"
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            Layout.minimumHeight: Layout.preferredHeight
            active: panel.folder !== ""
            visible: active

            sourceComponent: PageText {
                objectName: "evidence_path"
                text: panel.folder
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Theme.accent
                // A path may have no spaces to break at.
                wrapMode: Text.Wrap
            }
        }

        RowLayout {
            id: final_row
            Layout.fillWidth: true
            Layout.minimumHeight: 38
            Layout.maximumHeight: 38
            spacing: 8

            GradientButton {
                Layout.preferredWidth: 170
                text: "Correggi risposte"
                base_color: "#B86B00"
                hover_color: "#E59A24"
                onClicked: {
                    if (panel.window)
                        panel.window.edit_answers()
                }
            }
            GradientButton {
                Layout.preferredWidth: 160
                text: "Nuovo controllo"
                base_color: "#2455A4"
                hover_color: "#477DCE"
                onClicked: {
                    if (panel.window)
                        panel.window.restart_check()
                }
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }

    component Paragraph: PageText {
        Layout.fillWidth: true
        Layout.minimumHeight: implicitHeight
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: panel.paragraph_colour
        wrapMode: Text.Wrap
    }

    component Heading: PageText {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.Bold
        color: Theme.text
    }
}
