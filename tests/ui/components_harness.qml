// One instance of each shared component, set up as its owners do.
import QtQuick
import Velmora

Window {
    id: harness
    width: 700
    height: 400
    visible: true
    color: "#061B46"

    property bool linked: false
    property bool action_enabled: true

    PageHeader { objectName: "header"; x: 10; y: 0; width: 400; height: 32; text: "Titolo" }
    InfoCard { objectName: "card"; x: 10; y: 40; width: 300; text: "Paragrafo" }
    InfoCard {
        objectName: "wrapped_card"; x: 320; y: 40; width: 200
        wrapMode: Text.WordWrap; font.pixelSize: 14; color: "#E6EFFF"
        text: "Un paragrafo lungo che non entra in una riga sola e va a capo nella sua scheda."
    }
    GradientButton {
        objectName: "action"; x: 10; y: 120; text: "Crea fascicolo delle prove"
        base_color: "#1E6B3A"; hover_color: "#2A8A4C"; enabled: harness.action_enabled
    }
    LinkButton {
        objectName: "link"; x: 10; y: 180; width: 220
        text: "Apri il testo ufficiale del Regolamento AI Act, con un'etichetta lunga"
    }
    CheckRow {
        objectName: "row"; x: 10; y: 240; width: 600
        text: "La decisione riguarda una persona"
        checked: harness.linked
        onToggled: harness.linked = checked
    }
}
