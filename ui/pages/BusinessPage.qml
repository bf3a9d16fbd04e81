import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// Page 8: the features of the business version, and a button that opens its
// information page in the browser. A paragraph that a narrow page wraps to more lines than
// its fixed row holds makes the row taller.
OverviewPageFrame {
    id: page

    required property MainWindowInterface window

    // Title and description of each feature, in order.
    readonly property var features: [
        "Collegamenti ai software aziendali",
        "Controllo delle operazioni inviate da chatbot, gestionali o sistemi interni.",
        "Lavoro in gruppo",
        "Più utenti possono partecipare con ruoli, responsabilità e approvazioni distinte.",
        "Scadenze e promemoria",
        "Avvisi per controlli da ripetere, documenti mancanti e scadenze normative.",
        "Fascicoli e report aziendali",
        "Raccolta ordinata di prove e report relativi a più sistemi.",
        "Report personalizzati",
        "Report con logo, intestazione, sezioni e formato concordati con l'organizzazione.",
        "Altri moduli normativi",
        "Controlli e scadenze dedicati alle normative richieste.",
        "Configurazione e aggiornamenti",
        "Preparazione iniziale e aggiornamento delle regole utilizzate."
    ]

    row_spacing: 12

    PageHeader {
        Layout.fillWidth: true
        Layout.minimumWidth: implicitWidth
        Layout.preferredHeight: 32
        text: "Versione Aziende"
    }

    InfoCard {
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(38, Math.ceil(implicitHeight))
        Layout.minimumHeight: Layout.preferredHeight
        text: "Soluzioni professionali personalizzate, disponibili su richiesta per organizzazioni e gruppi di lavoro."
        font.pixelSize: 14
        wrapMode: Text.WordWrap
    }

    PageCard {
        objectName: "features_card"
        Layout.fillWidth: true
        // 450, or more when a narrow page wraps the descriptions to more lines than that holds.
        Layout.preferredHeight: Math.max(450, feature_column.text_height
                                         + feature_column.spacing * (feature_rows.count - 1) + 36)
        Layout.minimumHeight: Layout.preferredHeight
        Layout.minimumWidth: feature_column.Layout.minimumWidth + 36

        ColumnLayout {
            id: feature_column

            // What the card's height leaves beyond the texts, shared out equally in whole
            // pixels (the first rows take one more while the remainder lasts); each text
            // stands at the top of its row.
            readonly property int text_height: {
                let sum = 0
                for (let i = 0; i < feature_rows.count; ++i) {
                    const row = feature_rows.itemAt(i)
                    if (row) sum += Math.ceil(row.implicitHeight)
                }
                return sum
            }
            readonly property int free_height: Math.max(0, height - spacing * (feature_rows.count - 1) - text_height)
            function share(index) {
                const rows = feature_rows.count
                return Math.floor(free_height / rows) + (index < free_height % rows ? 1 : 0)
            }

            x: 18
            y: 18
            width: parent.width - 36
            height: parent.height - 36
            spacing: 8

            Repeater {
                id: feature_rows
                model: page.features

                InfoCard {
                    required property string modelData
                    required property int index
                    readonly property bool is_title: index % 2 === 0

                    Layout.fillWidth: true
                    Layout.minimumWidth: is_title ? implicitWidth : 0
                    Layout.preferredHeight: Math.ceil(implicitHeight) + feature_column.share(index)
                    text: modelData
                    font.pixelSize: is_title ? 16 : 13
                    font.weight: is_title ? Font.Bold : Font.Normal
                    color: is_title ? Theme.accent : Theme.secondary_text
                    wrapMode: is_title ? Text.NoWrap : Text.WordWrap
                }
            }
        }
    }

    PushButton {
        Layout.fillWidth: true
        Layout.minimumWidth: implicitWidth
        Layout.preferredHeight: 40
        text: "Richiedi informazioni"
        onClicked: page.window?.open_enterprise()
    }

    InfoCard {
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(38, Math.ceil(implicitHeight))
        Layout.minimumHeight: Layout.preferredHeight
        text: "Il modulo si apre nel browser. Velmora EU resta aperto: per tornare, selezionalo dalla barra delle applicazioni."
        wrapMode: Text.WordWrap
    }

    Item {
        Layout.fillHeight: true
    }
}
