import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// Page 7: feedback is voluntary and private; one button opens the feedback form in the
// browser. Every row has a fixed height, which a paragraph makes taller when a narrow page
// wraps it to more lines than the row holds; spare height stays at the bottom.
OverviewPageFrame {
    id: page

    required property MainWindowInterface window

    row_spacing: 14

    PageHeader {
        Layout.fillWidth: true
        Layout.minimumWidth: implicitWidth
        Layout.preferredHeight: 32
        text: "Feedback"
    }

    InfoCard {
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(36, Math.ceil(implicitHeight))
        Layout.minimumHeight: Layout.preferredHeight
        text: "Velmora EU è gratuito. Puoi inviare privatamente una recensione positiva, segnalare un problema o proporre un miglioramento."
        font.pixelSize: 14
        wrapMode: Text.WordWrap
    }

    PageCard {
        objectName: "feedback_card"
        Layout.fillWidth: true
        // 150, or more when a narrow page wraps its text: 16 above the column and at least
        // the 10 below it that the fixed height leaves.
        Layout.preferredHeight: Math.max(150, card_column.implicitHeight + 26)
        Layout.minimumHeight: Layout.preferredHeight
        Layout.minimumWidth: card_column.Layout.minimumWidth + 32

        ColumnLayout {
            id: card_column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 10

            OverviewLine {
                Layout.preferredHeight: 24
                text: "Invio volontario"
                font.pixelSize: 18
                font.weight: Font.Bold
                color: Theme.notice
            }
            InfoCard {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(40, Math.ceil(implicitHeight))
                text: "L'app non invia automaticamente dati, risposte o informazioni personali. Il modulo si apre nel browser e il feedback viene trasmesso soltanto quando premi Invia feedback."
                font.pixelSize: 14
                wrapMode: Text.WordWrap
            }
            PushButton {
                Layout.fillWidth: true
                Layout.minimumWidth: implicitWidth
                Layout.preferredHeight: 40
                text: "Apri il modulo feedback privato"
                onClicked: page.window?.open_feedback()
            }
        }
    }

    InfoCard {
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(20, Math.ceil(implicitHeight))
        Layout.minimumHeight: Layout.preferredHeight
        text: "Il modulo è gestito da Quintavo e non pubblica commenti sul sito."
        wrapMode: Text.WordWrap
    }

    Item {
        Layout.fillHeight: true
    }
}
