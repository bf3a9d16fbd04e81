import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// Page 6, the quick guide: five steps through the application, data and privacy, and
// the official text of the regulation. Every row has a fixed height, which a paragraph
// makes taller when a narrow page wraps it to more lines than the row holds.
OverviewPageFrame {
    id: page

    required property MainWindowInterface window

    rows_at_top: true
    row_spacing: 10

    component StepTitle: OverviewLine {
        Layout.preferredHeight: 26
        font.pixelSize: 19
        font.weight: Font.Bold
        color: Theme.accent
    }

    // A paragraph in a row of fixed height, or as high as its lines when they need more.
    component StepText: InfoCard {
        property real fixed_height: 0
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(fixed_height, Math.ceil(implicitHeight))
        Layout.minimumHeight: Layout.preferredHeight
        font.pixelSize: 14
        color: Theme.card_body
        wrapMode: Text.WordWrap
    }

    PageHeader {
        Layout.fillWidth: true
        Layout.minimumWidth: implicitWidth
        Layout.preferredHeight: 32
        text: "Guida rapida"
    }
    StepText {
        fixed_height: 32
        font.pixelSize: 15
        text: "Velmora EU serve a capire quali regole dell'AI Act si applicano e cosa fare dopo il controllo."
    }
    StepTitle {
        text: "1. Esegui il Controllo guidato"
    }
    StepText {
        fixed_height: 34
        text: "Scegli l'uso del sistema e il tuo ruolo. Rispondi alle 40 domande. Alla fine premi Termina, calcola e salva il report."
    }
    StepTitle {
        text: "2. Leggi il risultato"
    }
    StepText {
        fixed_height: 34
        text: "SÌ: dalle risposte non risultano blocchi. NO: devi completare le azioni indicate. DA VERIFICARE: mancano informazioni per concludere."
    }
    StepTitle {
        text: "3. Salva il report e crea il fascicolo"
    }
    StepText {
        fixed_height: 48
        text: "Esporta il report in formato testo, Word o PDF. Premi Crea fascicolo delle prove: Velmora EU apre una cartella con report, checklist e Documenti da inserire. Copia lì i documenti reali richiesti dalla checklist."
    }
    StepTitle {
        text: "4. Controlla un'operazione"
    }
    StepText {
        fixed_height: 34
        text: "Indica il sistema, seleziona cosa fa l'operazione e quali protezioni sono presenti. Il risultato indica: PUOI PROCEDERE, CONTROLLA PRIMA oppure NON PROCEDERE."
    }
    StepTitle {
        text: "5. Controllo automatico — facoltativo"
    }
    StepText {
        fixed_height: 68
        text: "Un progetto può essere, per esempio, un chatbot, un sistema per il personale, il credito, l'istruzione, la biometria, i contenuti o i servizi essenziali. Per collegarlo, copia il percorso mostrato nella pagina Controllo automatico e consegnalo, insieme al formato indicato nella Guida, a chi gestisce il progetto. Il progetto deve salvare in quella cartella un file per ogni operazione. Poi premi Attiva controllo automatico. Se non hai un progetto da collegare, lascialo disattivato."
    }
    StepTitle {
        text: "Dati e privacy"
    }
    StepText {
        fixed_height: 34
        text: "Controlli e report restano sul computer. Le fonti ufficiali e il modulo feedback si aprono nel browser soltanto quando premi il relativo pulsante."
    }
    StepTitle {
        text: "Fonte ufficiale"
        color: Theme.notice
    }
    LinkButton {
        Layout.fillWidth: true
        Layout.preferredHeight: 40
        text: "Apri il testo ufficiale del Regolamento AI Act"
        onClicked: page.window?.open_ai_act()
    }
    PageCard {
        objectName: "closing_box"
        Layout.fillWidth: true
        Layout.preferredHeight: closing.height + 24
        Layout.minimumHeight: Layout.preferredHeight

        PageText {
            id: closing
            x: 14
            y: 12
            width: parent.width - 28
            height: Math.max(58, Math.ceil(implicitHeight))
            text: "Velmora EU aiuta a controllare e documentare il sistema. Non invia automaticamente il report e non sostituisce le decisioni del responsabile."
            textFormat: Text.PlainText
            color: Theme.card_paragraph
            wrapMode: Text.WordWrap
            verticalAlignment: Text.AlignVCenter
        }
    }
}
