import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// Page 5: the regulation the checks apply, the countdown to the general application
// date, the main deadlines, the note on Article 50 and the official sources.
OverviewPageFrame {
    id: page

    required property MainWindowInterface window

    rows_at_top: true
    row_spacing: 12

    PageHeader {
        Layout.fillWidth: true
        Layout.minimumWidth: implicitWidth
        text: "Normativa"
    }

    InfoCard {
        Layout.fillWidth: true
        text: "Qui trovi le regole usate dal controllo, le scadenze principali, le fonti ufficiali e la data dell'ultimo aggiornamento. Le date possono variare secondo il ruolo e il tipo di rischio."
        wrapMode: Text.WordWrap
    }

    PageCard {
        objectName: "module_card"
        Layout.fillWidth: true
        // The fixed height, or more when the wrapped texts of a narrow page need it.
        Layout.preferredHeight: Math.max(130, module_column.implicitHeight + 30)
        Layout.minimumWidth: module_column.Layout.minimumWidth + 30

        ColumnLayout {
            id: module_column
            x: 15
            y: 15
            width: parent.width - 30
            spacing: 6

            OverviewLine {
                text: "MODULO AI ACT · ATTIVO · VERSIONE 1.00.02"
                font.weight: Font.Bold
                color: Theme.accent
            }
            OverviewLine {
                text: "Regolamento (UE) 2024/1689, modificato dal Regolamento (UE) 2026/1744"
                font.pixelSize: 18
                color: Theme.text
            }
            PageText {
                Layout.fillWidth: true
                text: "Regole usate per valutare rischi, controlli, informazioni alle persone e singole operazioni. Fonti verificate il 26/07/2026."
                textFormat: Text.PlainText
                color: Theme.card_label
                wrapMode: Text.WordWrap
            }
        }
    }

    OverviewLine {
        objectName: "deadline_line"
        text: page.window?.deadline_text ?? ""
        font.pixelSize: 15
        font.weight: Font.Bold
        color: page.window?.deadline_passed ? Theme.alert : Theme.notice
    }

    OverviewHeading {
        text: "Scadenze principali"
    }

    // Its lines never wrap; the longest sets the page's width, so a narrow page scrolls
    // sideways to it instead of drawing it past the card's edge and out of sight.
    PageCard {
        objectName: "deadlines_card"
        Layout.fillWidth: true
        Layout.preferredHeight: 220
        Layout.minimumWidth: deadlines.implicitWidth + 28

        PageText {
            id: deadlines
            objectName: "deadlines"
            x: 14
            y: 12
            width: parent.width - 28
            text: ["02/02/2025 — pratiche vietate originarie e misure per la conoscenza dell'intelligenza artificiale",
                "02/08/2025 — gestione e obblighi GPAI",
                "02/08/2026 — applicazione generale e articolo 50",
                "02/12/2026 — nuovo divieto sui contenuti intimi non consensuali e termine della transizione per determinate marcature",
                "02/12/2027 — obblighi alto rischio dell'Allegato III",
                "02/08/2028 — obblighi alto rischio per prodotti regolamentati"].join("\n\n")
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.card_body
        }
    }

    OverviewHeading {
        text: "Fonti ufficiali"
    }

    PageCard {
        objectName: "article_50_card"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(92, article_column.implicitHeight + 28)
        Layout.minimumWidth: article_column.Layout.minimumWidth + 28

        ColumnLayout {
            id: article_column
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 6

            OverviewLine {
                text: "Articolo 50 e Code of Practice"
                font.pixelSize: 16
                font.weight: Font.Bold
                color: Theme.accent
            }
            InfoCard {
                Layout.fillWidth: true
                text: "Gli obblighi di trasparenza si applicano quando ricorrono i casi previsti. L'adesione al Code of Practice è volontaria e non sostituisce le misure richieste dall'articolo 50."
                wrapMode: Text.WordWrap
            }
        }
    }

    PageCard {
        objectName: "sources_card"
        Layout.fillWidth: true
        Layout.preferredHeight: 330

        ColumnLayout {
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 8

            LinkButton {
                Layout.fillWidth: true
                text: "Apri il testo ufficiale del Regolamento AI Act"
                onClicked: page.window?.open_ai_act()
            }
            LinkButton {
                Layout.fillWidth: true
                text: "Apri regole e calendario della Commissione europea"
                onClicked: page.window?.open_calendar()
            }
            LinkButton {
                Layout.fillWidth: true
                text: "Apri il Regolamento (UE) 2026/1744"
                onClicked: page.window?.open_omnibus()
            }
            LinkButton {
                Layout.fillWidth: true
                text: "Apri le linee guida sull'articolo 50"
                onClicked: page.window?.open_transparency()
            }
            LinkButton {
                Layout.fillWidth: true
                text: "Apri il Compliance Checker ufficiale"
                onClicked: page.window?.open_checker()
            }
            LinkButton {
                Layout.fillWidth: true
                text: "Apri le Risorse ufficiali AI Act"
                onClicked: page.window?.open_resources()
            }
            LinkButton {
                Layout.fillWidth: true
                text: "Apri informazioni e firma volontaria del Code of Practice"
                onClicked: page.window?.open_code_signing()
            }
        }
    }
}
