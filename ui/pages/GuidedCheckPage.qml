import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora
import "../focus.js" as Focus

// Page 1, the guided check. Exists only while it is the current page: everything it shows
// comes from window properties and everything it does goes through window callbacks.
// Under the title, one column of blocks, each built while its condition on the window's
// properties holds and dropped when it stops holding: the intro form and the questions
// while there is no report, the report panel alone once there is one.
ScrollFrame {
    id: page

    required property MainWindowInterface window

    // Each selector's question: its label above it and its accessible name.
    readonly property string use_question: "Che cosa fa principalmente il sistema?"
    readonly property string role_question: "Ruolo rispetto al sistema"

    // The width of the scrolled content: the content area, or more when the column needs it.
    readonly property real scroll_width: Math.max(window ? window.content_width : 0, column_minimum_width + 56)
    readonly property real column_minimum_width: {
        let widest = header.implicitWidth
        for (const slot of [subtitle_slot, use_label_slot, use_selector_slot, role_label_slot, role_selector_slot,
                            message_slot, legend_slot, start_slot, question_slot, end_notice_slot, bottom_slot,
                            report_slot]) {
            if (slot.visible) widest = Math.max(widest, slot.Layout.minimumWidth)
        }
        // Whole pixels, as the column places its cells.
        return Math.ceil(widest)
    }

    // The page takes whatever the window gives it, and its column scrolls inside.
    implicitWidth: 0
    implicitHeight: 0
    contentWidth: scroll_width
    // As tall as the view, or taller when the column needs it.
    contentHeight: Math.max(availableHeight, column.implicitHeight + 56, held_height)

    // What the blocks follow. It takes the properties that decide them once the handler
    // that wrote them has returned, all at once, so only the blocks of the final state are built.
    QtObject {
        id: conditions
        // Read once as the page is built; from then on replaced by refresh_blocks.
        property var now: page.read_conditions()
    }

    function read_conditions() {
        const w = page.window
        return {
            report: w.report_text !== "",
            started: w.check_started,
            message: w.intro_message !== "",
            message_text: w.intro_message,
            last_question: Math.abs(w.question_number - w.question_total) < 0.000001,
            question: w.question_number
        }
    }

    // The message under the form was written since the last refresh: each write is said, also
    // of the text it had before (the same refusal a second time).
    property bool message_written: false

    // Whether the user works with keys, read as a control of the page invokes the callback
    // that starts a step, before its handler runs: by the refresh that follows, the step may
    // have disabled the control pressed, which has then lost the focus ("Indietro" back on the
    // first question). Null until a step starts; read from the focus then.
    property var keys_at_step: null

    function step_started() {
        page.keys_at_step = Focus.by_keys(page.Window.window)
        Qt.callLater(page.refresh_blocks)
    }

    function refresh_blocks() {
        const keys = page.keys_at_step !== null ? page.keys_at_step : Focus.by_keys(page.Window.window)
        page.keys_at_step = null
        if (!page.window)
            return
        const written = page.message_written
        page.message_written = false
        const before = conditions.now
        const next = page.read_conditions()
        const report_changed = next.report !== before.report
        conditions.now = next
        // The report, or the form in its place, is shown from its top. The questions take
        // the start box's place: what the page held for it goes with it.
        if (report_changed)
            page.show_top()
        else if (next.started !== before.started)
            Qt.callLater(page.let_go)
        page.follow_with_focus(before, next, keys)
        page.speak_changes(before, next, written)
    }

    // What has just been shown and is not where the focus goes is spoken after it: a new
    // message under the form (a refusal, or the contradiction that sent the check back), the
    // question the check has come to with its explanation, and the result of the report.
    function speak_changes(before, next, message_written) {
        if (next.report) {
            if (!before.report && report_slot.item)
                spoken.say(report_slot.item.result_line)
            return
        }
        const texts = []
        if (next.message && message_written)
            texts.push(next.message_text)
        if (next.started && question_slot.item
                && (before.report || !before.started || next.question !== before.question))
            texts.push(question_slot.item.question_line, question_slot.item.help_line)
        spoken.say(texts)
    }

    // The focus goes to what has just been shown: the report's text, the question's first
    // answer, or the form's first field when the form starts again. A control of the
    // question that was pressed keeps it while it can: the next question is spoken, a move
    // of the focus would not be, and the same key again must do the same thing again.
    function follow_with_focus(before, next, keys) {
        if (next.report) {
            if (!before.report)
                block_focus.enter(report_slot.item, keys)
        } else if (next.started) {
            if ((before.report || !before.started || next.question !== before.question)
                    && !page.focus_inside(question_slot.item))
                block_focus.enter(question_slot.item, keys)
        } else if (before.report || before.started) {
            block_focus.enter(column, keys)
        }
    }

    // Whether the focus is on a control, still enabled, inside `container`.
    function focus_inside(container) {
        const window = page.Window.window
        const current = window ? window.activeFocusItem : null
        if (!container || !current || current === container || !current.enabled)
            return false
        for (let up = current.parent; up; up = up.parent) {
            if (up === container)
                return true
        }
        return false
    }

    FocusRequest {
        id: block_focus
        window: page.Window.window
    }

    Connections {
        target: page.window
        function onReport_textChanged() { Qt.callLater(page.refresh_blocks) }
        function onCheck_startedChanged() { Qt.callLater(page.refresh_blocks) }
        // Raised after every write of the message, a change of its text included.
        function onIntro_message_written() {
            page.message_written = true
            Qt.callLater(page.refresh_blocks)
        }
        function onQuestion_numberChanged() { Qt.callLater(page.refresh_blocks) }
        function onQuestion_totalChanged() { Qt.callLater(page.refresh_blocks) }
        // The callbacks of the page's controls: the page hears them before their handlers.
        function onBegin_questions() { page.step_started() }
        function onAnswer() { page.step_started() }
        function onGo_back() { page.step_started() }
        function onFinish_check() { page.step_started() }
        function onEdit_answers() { page.step_started() }
        function onRestart_check() { page.step_started() }
    }

    Component.onCompleted: refresh_blocks()

    Item {
        implicitWidth: page.scroll_width
        implicitHeight: column.implicitHeight + 56

        Announcement {
            id: spoken
            objectName: "guided_announcement"
        }

        ColumnLayout {
            id: column
            objectName: "page_column"
            x: 28
            y: 28
            width: page.scroll_width - 56
            spacing: 12

            PageHeader {
                id: header
                Layout.fillWidth: true
                Layout.minimumWidth: implicitWidth
                Layout.minimumHeight: 32
                Layout.maximumHeight: 32
                text: "Controllo guidato AI Act"
            }

            GuidedBlockSlot {
                id: subtitle_slot
                objectName: "subtitle_slot"
                shown: !conditions.now.report
                fixed_height: 20
                sourceComponent: InfoCard {
                    text: "40 domande per capire quali regole si applicano, cosa manca e cosa fare."
                    wrapMode: Text.Wrap
                }
            }

            GuidedBlockSlot {
                id: use_label_slot
                objectName: "use_label_slot"
                shown: !conditions.now.report
                fixed_height: 20
                sourceComponent: GuidedLabelRow {
                    label: page.use_question
                    article: "· Art. 3, punto 12"
                }
            }

            GuidedBlockSlot {
                id: use_selector_slot
                objectName: "use_selector_slot"
                shown: !conditions.now.report
                fixed_height: 42
                sourceComponent: ThemedComboBox {
                    readonly property var entries: ["Scegli dal menu", "Chatbot o assistente virtuale",
                        "Creazione o modifica di testi, immagini, audio o video",
                        "Riconoscimento o analisi biometrica", "Gestione di infrastrutture critiche",
                        "Istruzione o formazione", "Selezione o gestione del personale",
                        "Accesso a servizi essenziali, credito o assicurazioni",
                        "Attività delle forze dell'ordine", "Migrazione, asilo o controllo delle frontiere",
                        "Giustizia o processi democratici", "Componente di sicurezza di un prodotto", "Altro"]
                    Layout.minimumWidth: 160
                    label: page.use_question
                    model: entries
                    // Shows the intended use the check will take, on every visit and after a
                    // reset; the first entry while there is none.
                    currentIndex: Math.max(0, entries.indexOf(page.window ? page.window.intended_use : ""))
                    // Every choice counts, the one already shown included; the first entry
                    // takes the intended use away, so the start asks for one again.
                    onActivated: index => {
                        const chosen = textAt(index)
                        if (page.window)
                            page.window.intended_use = chosen === "Scegli dal menu" ? "" : chosen
                    }
                }
            }

            GuidedBlockSlot {
                id: role_label_slot
                objectName: "role_label_slot"
                shown: !conditions.now.report
                fixed_height: 20
                sourceComponent: GuidedLabelRow {
                    label: page.role_question
                    article: "· Art. 3"
                }
            }

            GuidedBlockSlot {
                id: role_selector_slot
                objectName: "role_selector_slot"
                shown: !conditions.now.report
                fixed_height: 42
                sourceComponent: ThemedComboBox {
                    readonly property var entries: ["Scegli", "Fornitore", "Utilizzatore", "Importatore",
                        "Distributore", "Rappresentante autorizzato"]
                    Layout.minimumWidth: 160
                    label: page.role_question
                    model: entries
                    // Shows the role the check will take; "Da definire" is the first entry.
                    currentIndex: Math.max(0, entries.indexOf(page.window ? page.window.selected_role : ""))
                    // The first entry takes the role back to "to be defined".
                    onActivated: index => {
                        const chosen = textAt(index)
                        if (page.window)
                            page.window.selected_role = chosen === "Scegli" ? "Da definire" : chosen
                    }
                }
            }

            GuidedBlockSlot {
                id: message_slot
                objectName: "intro_message_slot"
                shown: !conditions.now.report && conditions.now.message
                fixed_height: 24
                sourceComponent: PageText {
                    text: page.window ? page.window.intro_message : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.Bold
                    color: Theme.alert
                    wrapMode: Text.Wrap
                }
            }

            GuidedBlockSlot {
                id: legend_slot
                objectName: "role_legend_slot"
                shown: !conditions.now.report && !conditions.now.started
                fixed_height: 100
                sourceComponent: RoleLegend {}
            }

            GuidedBlockSlot {
                id: start_slot
                objectName: "start_box_slot"
                shown: !conditions.now.report && !conditions.now.started
                fixed_height: 285
                sourceComponent: StartBox { window: page.window }
            }

            GuidedBlockSlot {
                id: question_slot
                objectName: "question_step_slot"
                shown: !conditions.now.report && conditions.now.started
                fixed_height: 310
                sourceComponent: QuestionStep { window: page.window }
            }

            GuidedBlockSlot {
                id: end_notice_slot
                objectName: "end_notice_slot"
                shown: !conditions.now.report && conditions.now.last_question
                sourceComponent: PageText {
                    readonly property bool answered: page.window ? page.window.question_answered : false
                    text: answered
                          ? "Hai completato le 40 domande. Per terminare il controllo, calcolare il risultato e salvarlo, premi il pulsante qui sotto."
                          : "Ultima domanda: scegli SÌ oppure NO per poter terminare il controllo."
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.Bold
                    color: answered ? Theme.accent : Theme.notice
                    wrapMode: Text.Wrap
                }
            }

            GuidedBlockSlot {
                id: bottom_slot
                objectName: "bottom_row_slot"
                shown: !conditions.now.report
                fixed_height: 42
                sourceComponent: GuidedBottomRow {
                    window: page.window
                    last_question: conditions.now.last_question
                }
            }

            GuidedBlockSlot {
                id: report_slot
                objectName: "report_panel_slot"
                shown: conditions.now.report
                fixed_height: 760
                sourceComponent: ReportPanel { window: page.window }
            }
        }
    }
}
