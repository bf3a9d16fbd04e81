import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// Page 3: switches the automatic check of the inbox on and off, names the inbox folder,
// explains how to link a project and lists the refused files. Everything that can change
// is a window property; every button only invokes a window callback.
ScrollFrame {
    id: page

    required property MainWindowInterface window

    // Assistive technology meets the page's scroll bars after its texts and buttons.
    bars_exposed: true

    readonly property bool checking: page.window ? page.window.monitoring_active : false
    readonly property string rejected_text: page.window ? page.window.rejected_files_text : ""

    // The widest element that cannot wrap, with the paddings around it: below that the
    // page scrolls sideways.
    readonly property real minimum_width: Math.max(
        56 + title.implicitWidth,
        92 + Math.max(state_line.implicitWidth, toggle.implicitWidth, folder_label.implicitWidth),
        88 + Math.max(linking_title.implicitWidth, prepare.implicitWidth,
                      open_guide.implicitWidth + 8 + open_regulations.implicitWidth + 8),
        56 + Math.max(received_title.implicitWidth, rejected_title.implicitWidth))
    readonly property real content_w: Math.max(page.window ? page.window.content_width : 0, minimum_width)
    // The column's own height is its minimum: the rejected-files box counts at 160.
    readonly property real content_h: Math.max(page.availableHeight, column.implicitHeight + 56)

    // Toward the window the page asks for no size of its own: it fills the page area.
    implicitWidth: 0
    implicitHeight: 0
    contentWidth: content_w
    contentHeight: content_h

    Item {
        objectName: "automatic_content"
        implicitWidth: page.content_w
        implicitHeight: page.content_h

        Announcement {
            id: switch_spoken
            objectName: "switch_announcement"
        }

        // Only the rejected-files box takes the height to spare.
        ColumnLayout {
            id: column
            x: 28
            y: 28
            width: parent.width - 56
            height: parent.height - 56
            spacing: 14

            PageHeader {
                id: title
                Layout.fillWidth: true
                text: "Controllo automatico"
            }

            InfoCard {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: "Funzione avanzata e facoltativa, riservata ai progetti collegati a Velmora EU. A ogni apertura dell'app parte DISATTIVATA."
            }

            PageCard {
                id: status_card
                objectName: "status_card"
                Layout.fillWidth: true
                // 285, or more when the wrapped texts of a narrow page need it.
                Layout.preferredHeight: Math.max(285, status_column.implicitHeight + 36)

                // Stacked from the top.
                ColumnLayout {
                    id: status_column
                    x: 18
                    y: 18
                    width: status_card.width - 36
                    spacing: 12

                    PageText {
                        id: state_line
                        objectName: "state_line"
                        Layout.fillWidth: true
                        text: page.checking ? "STATO: ATTIVO" : "STATO: DISATTIVATO"
                        textFormat: Text.PlainText
                        font.pixelSize: 18
                        font.weight: Font.ExtraBold
                        color: page.checking ? Theme.accent : Theme.notice
                    }

                    PageText {
                        id: explanation
                        objectName: "explanation"
                        readonly property string on_text: "Hai attivato la lettura automatica della cartella. Velmora EU ora aspetta file dai progetti collegati. Se nessun progetto invia file, non succede nulla."
                        readonly property string off_text: "Il controllo automatico non legge la cartella. Il controllo manuale continua a funzionare."
                        Layout.fillWidth: true
                        // As high as the longer of its two texts: switching the check moves
                        // nothing below it, the focused switch included.
                        Layout.preferredHeight: Math.max(implicitHeight, other_explanation.implicitHeight)
                        text: page.checking ? on_text : off_text
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.Bold
                        color: page.checking ? Theme.text : Theme.secondary_text
                        wrapMode: Text.WordWrap

                        // Measures the other text at the same width; never shown.
                        Text {
                            id: other_explanation
                            visible: false
                            width: explanation.width
                            text: page.checking ? explanation.off_text : explanation.on_text
                            textFormat: Text.PlainText
                            font: explanation.font
                            wrapMode: Text.WordWrap
                        }
                    }

                    InfoCard {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: "Quando è attivo, Velmora EU controlla ogni 2,5 secondi soltanto i file ricevuti nella cartella indicata. Non osserva il computer e non intercetta altri programmi."
                    }

                    PushButton {
                        id: toggle
                        objectName: "toggle"
                        Layout.fillWidth: true
                        text: page.checking ? "Disattiva controllo automatico" : "Attiva controllo automatico"
                        onClicked: if (page.window) page.window.switch_automatic_check()
                        // A screen reader says nothing when the focused button is renamed:
                        // the new state and the new name are spoken here, once both show.
                        onTextChanged: {
                            if (activeFocus)
                                Qt.callLater(toggle.speak_state)
                        }
                        function speak_state() {
                            switch_spoken.say([state_line.text, toggle.text])
                        }
                    }

                    PageText {
                        id: folder_label
                        Layout.fillWidth: true
                        text: "Cartella usata dai progetti collegati:"
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.Bold
                        color: Theme.text
                    }

                    // A path may hold no blank: it breaks inside a name rather than run
                    // out of the card. Step 1 of the linking asks to copy it: it can be
                    // selected and copied, never changed.
                    TextEdit {
                        id: inbox_path
                        objectName: "inbox_folder"
                        Layout.fillWidth: true
                        text: page.window ? page.window.inbox_folder : ""
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        font.family: "Consolas"
                        font.pixelSize: 12
                        color: Theme.accent
                        // The default highlight is too dark to read on the card.
                        selectionColor: Theme.accent
                        selectedTextColor: Theme.window_background
                        wrapMode: TextEdit.Wrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text

                        TextContextMenu { target: inbox_path }
                    }
                }
            }

            PageCard {
                id: linking_card
                objectName: "linking_card"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(285, linking_column.implicitHeight + 32)

                ColumnLayout {
                    id: linking_column
                    x: 16
                    y: 16
                    width: linking_card.width - 32
                    spacing: 8

                    PageText {
                        id: linking_title
                        Layout.fillWidth: true
                        text: "Come collegare un progetto"
                        textFormat: Text.PlainText
                        font.pixelSize: 18
                        font.weight: Font.Bold
                        color: Theme.accent
                    }

                    Repeater {
                        model: [
                            "Per progetto si intende un software o servizio: per esempio chatbot, selezione del personale, credito, istruzione, biometria, creazione di contenuti o gestione di servizi essenziali.",
                            "1. Copia il percorso della cartella mostrata sopra.",
                            "2. Consegna il percorso e il formato indicato nella Guida a chi gestisce il progetto.",
                            "3. Il software deve salvare un file per ogni operazione. Ogni file deve indicare il nome del sistema: è obbligatorio.",
                            "4. Premi Prepara collegamento e consegna i file esportati a chi gestisce il software."
                        ]

                        InfoCard {
                            required property string modelData
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            text: modelData
                        }
                    }

                    PushButton {
                        id: prepare
                        Layout.fillWidth: true
                        text: "Prepara collegamento"
                        onClicked: if (page.window) page.window.prepare_linking()
                    }

                    InfoCard {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: "5. Quando il software invia correttamente i file, premi Attiva controllo automatico."
                    }

                    RowLayout {
                        objectName: "navigation_row"
                        Layout.fillWidth: true
                        spacing: 8

                        PushButton {
                            id: open_guide
                            text: "Apri Guida al collegamento"
                            onClicked: if (page.window) page.window.navigate(6)
                        }

                        PushButton {
                            id: open_regulations
                            text: "Apri Normativa e fonti"
                            onClicked: if (page.window) page.window.navigate(5)
                        }

                        Item {
                            Layout.fillWidth: true
                        }
                    }
                }
            }

            PageText {
                id: received_title
                Layout.fillWidth: true
                text: "Cosa succede ai file ricevuti"
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.weight: Font.Bold
                color: Theme.text
            }

            InfoCard {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: "I file validi vengono controllati e registrati. I file non validi vengono separati e qui compare il motivo."
            }

            PageText {
                id: rejected_title
                Layout.fillWidth: true
                text: "File non accettati"
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.weight: Font.Bold
                color: Theme.text
            }

            PageCard {
                id: rejected_box
                objectName: "rejected_box"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 160
                Layout.preferredHeight: 160

                // Its length never makes the box taller: a longer list scrolls inside it.
                LineList {
                    objectName: "rejected_files"
                    name: "File non accettati"
                    inset_x: 12
                    inset_y: 10
                    text: page.rejected_text
                    // Grey only for the words that stand for an empty list.
                    color: text === "Nessun file rifiutato." ? Theme.secondary_text : Theme.notice
                }
            }

            Item {
                objectName: "foot_filler"
                Layout.fillWidth: true
                Layout.preferredHeight: 36
            }
        }
    }
}
