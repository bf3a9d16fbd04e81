import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// One of the 40 questions: section and article, progress, the question with its
// plain-language help, the recorded answer, and SÌ, NO and back. 310 px high unless its
// texts need more.
GuidedCard {
    id: step

    required property MainWindowInterface window

    readonly property int number: window ? window.question_number : 0
    readonly property int total: window ? window.question_total : 0
    readonly property bool answered: window ? window.question_answered : false
    readonly property bool yes: window ? window.answer_is_yes : false
    // The numbered question and its explanation, as shown and as spoken together when the
    // check comes to it.
    readonly property string question_line: number + ". " + (window ? window.question_text : "")
    readonly property string help_line: "In parole semplici: " + (window ? window.question_help : "")
    readonly property real track_width: Math.max(0, width - 40)
    // Between the article and the counter, so the two never run together.
    readonly property real header_gap: 16

    // 310, or more when the wrapped texts of a narrow page need it.
    implicitHeight: Math.max(310, rows.implicitHeight + 40)
    Layout.minimumWidth: Math.max(section.implicitWidth + header_gap + counter.implicitWidth, answer_line.implicitWidth,
                                  3 * 32 + 30) + 40

    ColumnLayout {
        id: rows
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 0

            PageText {
                id: section
                objectName: "question_section"
                text: (step.window ? step.window.question_section : "") + " · "
                      + (step.window ? step.window.question_article : "")
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.Bold
                color: Theme.accent
                elide: Text.ElideRight

                TextTip {}
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: step.header_gap
            }
            PageText {
                id: counter
                objectName: "question_counter"
                text: "Domanda " + step.number + " di " + step.total
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Theme.card_label
            }
        }

        Rectangle {
            objectName: "progress_track"
            Layout.fillWidth: true
            Layout.minimumHeight: 5
            Layout.maximumHeight: 5
            radius: 3
            color: "#183C70"

            Rectangle {
                objectName: "progress_fill"
                // Grows from the middle of the track towards both ends.
                width: step.total !== 0 ? step.track_width * step.number / step.total : 0
                x: (step.track_width - width) * 0.5
                height: 5
                radius: 3
                color: Theme.accent
            }
        }

        PageText {
            objectName: "question_text"
            Layout.fillWidth: true
            Layout.minimumHeight: implicitHeight
            text: step.question_line
            textFormat: Text.PlainText
            font.pixelSize: 19
            font.weight: Font.Bold
            color: Theme.text
            wrapMode: Text.Wrap
        }

        PageText {
            objectName: "question_help"
            Layout.fillWidth: true
            Layout.minimumHeight: implicitHeight
            text: step.help_line
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: step.paragraph_colour
            wrapMode: Text.Wrap
        }

        PageText {
            id: answer_line
            objectName: "answer_line"
            Layout.fillWidth: true
            Layout.minimumHeight: implicitHeight
            text: !step.answered ? "Scegli una risposta per continuare"
                                 : step.yes ? "Risposta registrata: SÌ" : "Risposta registrata: NO"
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: step.answered ? Theme.accent : Theme.notice
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.minimumHeight: implicitHeight
            spacing: 10

            PushButton {
                Layout.minimumWidth: 32
                text: "SÌ — continua"
                onClicked: {
                    if (step.window)
                        step.window.answer(true)
                }

                // "Correggi risposte" can bring it under the pointer: a double click there
                // must not change the answer.
                ArrivalGuard {}
            }
            PushButton {
                Layout.minimumWidth: 32
                text: "NO — continua"
                onClicked: {
                    if (step.window)
                        step.window.answer(false)
                }

                // "Correggi risposte" can bring it under the pointer: a double click there
                // must not change the answer.
                ArrivalGuard {}
            }
            Item {
                Layout.fillWidth: true
            }
            PushButton {
                Layout.minimumWidth: 32
                text: "Indietro"
                enabled: step.number >= 2
                onClicked: {
                    if (step.window)
                        step.window.go_back()
                }
            }
        }
    }
}
