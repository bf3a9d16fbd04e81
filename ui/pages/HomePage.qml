import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// Page 0, the start page: the regulations followed, three shortcuts, the first steps and
// the live figures of the register. Everything that changes is bound to the window.
OverviewPageFrame {
    id: page

    required property MainWindowInterface window

    readonly property int blocked: page.window?.blocked_count ?? 0

    function register_line(n) {
        if (n === 0) return "Registro: nessuna operazione bloccata"
        if (n === 1) return "Registro: 1 operazione bloccata"
        return "Registro: " + n + " operazioni bloccate"
    }

    rows_at_top: true
    row_spacing: 16

    component CounterLine: OverviewLine {
        font.pixelSize: 16
    }

    RowLayout {
        objectName: "header_row"
        Layout.fillWidth: true
        Layout.preferredHeight: 22
        spacing: 8

        Rectangle {
            objectName: "emblem"
            Layout.preferredWidth: 30
            Layout.preferredHeight: 20
            Layout.alignment: Qt.AlignTop
            radius: 2
            color: "#003399"

            // Twelve stars in a ring, from the top clockwise.
            Repeater {
                model: [[14, 2], [18, 3], [21, 5], [22, 9], [21, 13], [18, 15],
                    [14, 16], [10, 15], [7, 13], [6, 9], [7, 5], [10, 3]]

                Rectangle {
                    required property var modelData
                    x: modelData[0]
                    y: modelData[1]
                    width: 2
                    height: 2
                    radius: 1
                    color: Theme.notice
                }
            }
        }

        PageText {
            Layout.preferredHeight: 22
            Layout.alignment: Qt.AlignTop
            text: "REGOLAMENTI (UE) 2024/1689 E 2026/1744"
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.Bold
            color: Theme.accent
            verticalAlignment: Text.AlignVCenter
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 22
        }
    }

    OverviewLine {
        objectName: "deadline_line"
        text: page.window?.deadline_text ?? ""
        font.pixelSize: 13
        font.weight: Font.Bold
        color: page.window?.deadline_passed ? Theme.alert : Theme.notice
    }

    PageHeader {
        Layout.fillWidth: true
        Layout.minimumWidth: implicitWidth
        text: "Dal controllo alle azioni, tutto sul tuo computer."
    }

    InfoCard {
        Layout.fillWidth: true
        text: "Verifica quali regole dell'AI Act si applicano e conserva i risultati."
        wrapMode: Text.WordWrap
    }

    PageCard {
        objectName: "action_card"
        Layout.fillWidth: true
        // The fixed height, or more when the wrapped texts of a narrow page need it.
        Layout.preferredHeight: Math.max(185, action_column.implicitHeight + 32)
        Layout.minimumWidth: action_column.Layout.minimumWidth + 32

        ColumnLayout {
            id: action_column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 9

            OverviewLine {
                text: "Controlla e documenta"
                font.weight: Font.Bold
                color: Theme.accent
            }

            PageText {
                Layout.fillWidth: true
                text: "Il checker ufficiale aiuta a comprendere le regole. Velmora EU salva il controllo, indica le azioni e conserva lo storico sul computer."
                textFormat: Text.PlainText
                color: Theme.card_paragraph
                wrapMode: Text.WordWrap
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 10

                PushButton {
                    text: "Avvia controllo guidato"
                    onClicked: {
                        page.window?.restart_check()
                        page.window?.navigate(1)
                    }
                }
                PushButton {
                    text: "Controlla un'operazione"
                    onClicked: page.window?.navigate(2)
                }
                PushButton {
                    text: "Apri checker ufficiale UE"
                    onClicked: page.window?.open_checker()
                }
                Item {
                    Layout.fillWidth: true
                }
            }
        }
    }

    PageCard {
        objectName: "steps_card"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(210, steps_column.implicitHeight + 32)
        Layout.minimumWidth: steps_column.Layout.minimumWidth + 32

        ColumnLayout {
            id: steps_column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 7

            OverviewLine {
                text: "Da dove iniziare"
                font.pixelSize: 18
                font.weight: Font.Bold
                color: Theme.accent
            }

            Repeater {
                model: ["1. Registra il sistema con le 40 domande e confronta le fonti ufficiali.",
                    "2. Completa le azioni, salva il report e raccogli le prove indicate.",
                    "3. Controlla una singola operazione quando devi decidere se procedere.",
                    "4. Il controllo automatico è facoltativo. Serve a controllare operazioni inviate da un altro programma, per esempio un chatbot o un gestionale.",
                    "5. Apri il Registro per seguire controlli e operazioni nel tempo."]

                OverviewLine {
                    required property string modelData
                    text: modelData
                }
            }
        }
    }

    PageCard {
        objectName: "counters_card"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(130, counters_column.implicitHeight + 32)
        Layout.minimumWidth: counters_column.Layout.minimumWidth + 32

        ColumnLayout {
            id: counters_column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 7

            CounterLine {
                text: "Sistemi controllati: " + (page.window?.project_count ?? 0)
            }
            CounterLine {
                text: "Controlli guidati salvati: " + (page.window?.assessment_count ?? 0)
            }
            CounterLine {
                text: "Operazioni verificate: " + (page.window?.event_count ?? 0)
            }
            CounterLine {
                objectName: "blocked_counter"
                text: "Operazioni da non eseguire: " + page.blocked
                color: page.blocked > 0 ? Theme.alert : Theme.text
            }
        }
    }

    PageCard {
        objectName: "last_check_card"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumWidth: last_column.Layout.minimumWidth + 32
        // Never below 120, and never above what its texts need unless that is less.
        Layout.minimumHeight: 120
        Layout.preferredHeight: Math.max(120, last_column.implicitHeight + 32)
        Layout.maximumHeight: Math.max(120, last_column.implicitHeight + 32)

        ColumnLayout {
            id: last_column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 6

            OverviewLine {
                objectName: "register_line"
                text: page.register_line(page.blocked)
                font.pixelSize: 18
                font.weight: Font.Bold
                color: page.blocked > 0 ? Theme.alert : Theme.accent
            }

            OverviewLine {
                text: "Ultimo controllo"
                font.weight: Font.Bold
            }

            PageText {
                objectName: "last_check_body"
                Layout.fillWidth: true
                text: page.window?.last_check_text ?? ""
                textFormat: Text.PlainText
                color: Theme.card_label
                wrapMode: Text.WordWrap
            }
        }
    }
}
