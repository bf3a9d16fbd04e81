import QtQuick
import QtQuick.Layouts
import Velmora

// The label of one required choice of the intro form: what is asked, the required mark and
// the article, together at the left edge on one 20 px line.
Item {
    id: row

    property string label
    property string article

    implicitHeight: 20
    Layout.minimumWidth: texts.implicitWidth

    RowLayout {
        id: texts
        anchors.fill: parent
        spacing: 4

        PageText {
            Layout.preferredHeight: 20
            text: row.label
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.card_label
        }
        PageText {
            Layout.preferredHeight: 20
            text: "* campo obbligatorio"
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.Bold
            color: Theme.notice
        }
        PageText {
            Layout.preferredHeight: 20
            text: row.article
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.card_label
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 20
        }
    }
}
