import QtQuick
import QtQuick.Layouts
import Velmora

// What the roles of the role selector mean. 100 px high unless its texts need more: the height the three
// texts leave inside the 12 px padding is shared among them, each drawn at the top of its part.
GuidedCard {
    id: legend

    readonly property var lines: [
        { text: "FORNITORE — crea o fa creare il sistema di intelligenza artificiale e lo offre con il proprio nome, anche gratuitamente.",
          colour: legend.bright_paragraph_colour },
        { text: "UTILIZZATORE — usa per lavoro un sistema di intelligenza artificiale realizzato da altri, sotto la propria responsabilità.",
          colour: legend.paragraph_colour },
        { text: "ALTRI RUOLI — importatore, distributore o rappresentante autorizzato.",
          colour: legend.paragraph_colour }
    ]
    readonly property real text_width: Math.max(0, width - 24)
    readonly property real spare: Math.max(0, 100 - 24 - 2 * 5 - one.implicitHeight - two.implicitHeight
                                                - three.implicitHeight) / 3

    // 100, or more when the wrapped texts of a narrow page need it.
    implicitHeight: Math.max(100, 24 + 2 * 5 + one.implicitHeight + two.implicitHeight + three.implicitHeight)

    Column {
        x: 12
        y: 12
        spacing: 5

        LegendLine { id: one; line: legend.lines[0] }
        LegendLine { id: two; line: legend.lines[1] }
        LegendLine { id: three; line: legend.lines[2] }
    }

    component LegendLine: PageText {
        required property var line
        width: legend.text_width
        height: implicitHeight + legend.spare
        text: line.text
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: line.colour
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignTop
    }
}
