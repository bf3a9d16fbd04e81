import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// "Prima di iniziare": what the check asks and gives, and the button that starts the
// 40 questions. 285 px high unless its paragraphs need more; the button stays at the bottom.
GuidedCard {
    id: box

    required property MainWindowInterface window

    // 285, or more when the wrapped paragraphs of a narrow page need it.
    implicitHeight: Math.max(285, rows.implicitHeight + 40)
    Layout.minimumWidth: Math.max(title.implicitWidth, start.implicitWidth) + 40

    ColumnLayout {
        id: rows
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        PageText {
            id: title
            Layout.fillWidth: true
            text: "Prima di iniziare"
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.weight: Font.Bold
            color: Theme.accent
        }
        Paragraph {
            text: "Prima inserisci i dati richiesti e scegli il tuo ruolo. Poi rispondi a 40 domande divise in 7 sezioni per capire se l'AI Act si applica, quali rischi esistono e quali controlli documentare."
            color: box.bright_paragraph_colour
        }
        Paragraph {
            text: "Rispondi SÌ quando la frase descrive davvero il progetto e NO quando non lo descrive o il controllo non è presente. Non cercare la risposta \u2018giusta\u2019: Velmora EU valuta ogni risposta secondo la regola indicata."
        }
        Paragraph {
            text: "Alla fine riceverai un risultato SÌ oppure NO, il motivo e cosa fare. Nella pagina del report potrai creare il fascicolo delle prove con report, checklist e cartella per i documenti. Tutto resta su questo computer."
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        PushButton {
            id: start
            Layout.fillWidth: true
            Layout.minimumHeight: implicitHeight
            text: "Inizia le 40 domande"
            onClicked: {
                if (box.window)
                    box.window.begin_questions()
            }
        }
    }

    component Paragraph: PageText {
        Layout.fillWidth: true
        Layout.minimumHeight: implicitHeight
        textFormat: Text.PlainText
        color: box.paragraph_colour
        wrapMode: Text.Wrap
    }
}
