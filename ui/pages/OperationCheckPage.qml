import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// Page 2: the manual check of one operation. The name field and the six tick rows are the
// window's op_* properties, so the form survives leaving the page; the button only asks
// the window for the verdict, which comes back through op_verdict and op_result.
ScrollFrame {
    id: page

    required property MainWindowInterface window

    readonly property bool has_result: page.window ? page.window.op_result !== "" : false
    // The content is never narrower than its widest line that must not wrap: below that
    // the page scrolls sideways instead of cutting a row label.
    readonly property real content_w: Math.max(page.window ? page.window.content_width : 0,
                                               56 + Math.max(title.implicitWidth, form.minimum_width))
    readonly property real content_h: Math.max(page.availableHeight, column.implicitHeight + 56)

    // Toward the window the page asks for no size of its own: it fills the page area.
    implicitWidth: 0
    implicitHeight: 0
    contentWidth: content_w
    contentHeight: content_h

    Item {
        objectName: "operation_content"
        implicitWidth: page.content_w
        implicitHeight: page.content_h

        // Every element has a fixed height, or more when its wrapped text needs it on a
        // narrow page, so they follow one another from the top.
        ColumnLayout {
            id: column
            x: 28
            y: 28
            width: parent.width - 56
            spacing: 14

            PageHeader {
                id: title
                Layout.fillWidth: true
                Layout.preferredHeight: 32
                text: "Controlla un'operazione"
            }

            InfoCard {
                objectName: "intro"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(22, implicitHeight)
                wrapMode: Text.WordWrap
                text: "Controllo manuale per tutti. Completa i tre passaggi e leggi cosa fare prima di procedere."
            }

            PageCard {
                id: form
                objectName: "form_section"

                // Its widest line that cannot wrap, with the paddings of the section.
                readonly property real minimum_width: 36 + Math.max(
                    step_name.implicitWidth, required_note.implicitWidth,
                    name_label.implicitWidth + 4 + name_star.implicitWidth + 4,
                    name_field.implicitWidth,
                    actions.widest + 22 + protections.widest,
                    get_result.implicitWidth)

                Layout.fillWidth: true
                Layout.minimumWidth: minimum_width
                // Taller once there is a result to show, whatever the panel's own height.
                Layout.preferredHeight: Math.max(page.has_result ? 680 : 500, form_column.implicitHeight + 36)

                ColumnLayout {
                    id: form_column
                    objectName: "form_column"
                    x: 18
                    y: 18
                    width: form.width - 36
                    spacing: 10

                    PageText {
                        id: step_name
                        Layout.fillWidth: true
                        Layout.preferredHeight: 24
                        text: "1. Indica il sistema"
                        textFormat: Text.PlainText
                        font.pixelSize: 17
                        font.weight: Font.Bold
                        color: Theme.accent
                    }

                    PageText {
                        id: required_note
                        Layout.fillWidth: true
                        Layout.preferredHeight: 18
                        text: "* Campi obbligatori"
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.Bold
                        color: Theme.notice
                    }

                    RowLayout {
                        objectName: "name_label_row"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 20
                        spacing: 4

                        PageText {
                            id: name_label
                            Layout.preferredHeight: 20
                            text: "Nome del sistema"
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            color: Theme.card_label
                        }

                        PageText {
                            id: name_star
                            Layout.preferredHeight: 20
                            text: "*"
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            font.weight: Font.Bold
                            color: Theme.notice
                        }

                        Item {
                            Layout.fillWidth: true
                            Layout.preferredHeight: 20
                        }
                    }

                    ThemedTextField {
                        id: name_field
                        objectName: "system_name"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 38
                        placeholderText: "Es. Assistente clienti"
                        // Named by the hint it shows, which says what goes in it.
                        Accessible.name: placeholderText
                        // Two-way with op_system: whatever changes the text (typing, the
                        // context menu, assistive technology) reaches the window.
                        text: page.window ? page.window.op_system : ""
                        onTextChanged: {
                            if (page.window && page.window.op_system !== text)
                                page.window.op_system = text
                        }

                        TextContextMenu {
                            target: name_field
                        }
                    }

                    PageText {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 24
                        text: "2. Descrivi l'operazione"
                        textFormat: Text.PlainText
                        font.pixelSize: 17
                        font.weight: Font.Bold
                        color: Theme.accent
                    }

                    InfoCard {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 20
                        wrapMode: Text.WordWrap
                        text: "Metti la spunta soltanto alle frasi vere."
                    }

                    // Each column first gets its widest line; what is left over is shared
                    // equally between the two.
                    Item {
                        id: block
                        objectName: "statement_block"

                        readonly property real spare: Math.max(0, width - actions.widest - 22 - protections.widest) / 2

                        Layout.fillWidth: true
                        Layout.preferredHeight: 190

                        ColumnLayout {
                            id: actions
                            objectName: "actions_column"

                            readonly property real widest: Math.max(actions_title.implicitWidth,
                                affects_person.implicitWidth, ai_interaction.implicitWidth,
                                public_ai_content.implicitWidth)

                            width: widest + block.spare
                            height: block.height
                            spacing: 8

                            PageText {
                                id: actions_title
                                Layout.fillWidth: true
                                Layout.preferredHeight: 20
                                text: "Cosa fa l'operazione * campo obbligatorio"
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                font.weight: Font.Bold
                                color: Theme.notice
                            }

                            CheckRow {
                                id: affects_person
                                Layout.fillWidth: true
                                Layout.preferredHeight: 28
                                text: "Influenza una persona"
                                checked: page.window ? page.window.op_affects_person : false
                                onToggled: if (page.window) page.window.op_affects_person = checked
                            }

                            CheckRow {
                                id: ai_interaction
                                Layout.fillWidth: true
                                Layout.preferredHeight: 28
                                text: "Fa interagire una persona con un sistema di intelligenza artificiale"
                                checked: page.window ? page.window.op_ai_interaction : false
                                onToggled: if (page.window) page.window.op_ai_interaction = checked
                            }

                            CheckRow {
                                id: public_ai_content
                                Layout.fillWidth: true
                                Layout.preferredHeight: 28
                                text: "Pubblica contenuti creati dall'intelligenza artificiale"
                                checked: page.window ? page.window.op_public_ai_content : false
                                onToggled: if (page.window) page.window.op_public_ai_content = checked
                            }

                            // The column is 190 high; its rows stay at the top.
                            Item {
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                            }
                        }

                        ColumnLayout {
                            id: protections
                            objectName: "protections_column"

                            x: actions.width + 22
                            readonly property real widest: Math.max(protections_title.implicitWidth,
                                human_oversight.implicitWidth, disclosure.implicitWidth,
                                labelled.implicitWidth)

                            width: widest + block.spare
                            height: block.height
                            spacing: 8

                            PageText {
                                id: protections_title
                                Layout.fillWidth: true
                                Layout.preferredHeight: 20
                                text: "Protezioni presenti"
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                font.weight: Font.Bold
                                color: Theme.notice
                            }

                            CheckRow {
                                id: human_oversight
                                Layout.fillWidth: true
                                Layout.preferredHeight: 28
                                text: "È prevista una persona che controlla"
                                checked: page.window ? page.window.op_human_oversight : false
                                onToggled: if (page.window) page.window.op_human_oversight = checked
                            }

                            CheckRow {
                                id: disclosure
                                Layout.fillWidth: true
                                Layout.preferredHeight: 28
                                text: "La persona sa che sta interagendo con l'intelligenza artificiale"
                                checked: page.window ? page.window.op_disclosure : false
                                onToggled: if (page.window) page.window.op_disclosure = checked
                            }

                            CheckRow {
                                id: labelled
                                Layout.fillWidth: true
                                Layout.preferredHeight: 28
                                text: "Il contenuto è indicato chiaramente come creato dall'intelligenza artificiale"
                                checked: page.window ? page.window.op_labelled : false
                                onToggled: if (page.window) page.window.op_labelled = checked
                            }

                            Item {
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                            }
                        }
                    }

                    PushButton {
                        id: get_result
                        Layout.fillWidth: true
                        Layout.preferredHeight: 44
                        text: "3. Ottieni il risultato"
                        onClicked: if (page.window) page.window.get_operation_result()
                    }

                    Loader {
                        objectName: "result_slot"
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.max(165, item ? item.implicitHeight : 0)
                        active: page.has_result
                        visible: active
                        sourceComponent: OperationResultPanel {
                            window: page.window
                        }
                    }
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
