import QtQuick
import QtQuick.Controls

// The window interface: every property and callback through which the handlers and the
// pages meet (the list of src/compliance/window_properties.h). The handlers reach them
// from C++ by name (src/app/qt_window.cpp); the pages hold a reference of this type, so
// every binding of a page is checked against this list.
ApplicationWindow {
    readonly property real side_column_width: 210

    // ---- navigation and window-wide state
    property int current_page: 0
    // The width of the content column beside the 210 px side column; nobody writes it.
    readonly property real content_width: Math.max(0, width - side_column_width)
    property string status_text: ""
    property bool saved_notice_visible: false
    property string saved_notice_text: ""

    // ---- overview of the register
    property int project_count: 0
    property int assessment_count: 0
    property int event_count: 0
    property int blocked_count: 0
    property string last_check_text: "Nessun controllo eseguito."
    property string deadline_text: ""
    property bool deadline_passed: false
    property string assessments_text: ""
    property string events_text: ""
    property bool monitoring_active: false
    property string rejected_files_text: "Nessun file rifiutato."

    // ---- guided check
    property string intended_use: ""
    property string selected_role: "Da definire"
    property string intro_message: ""
    property bool check_started: false
    property int question_number: 1
    property int question_total: 40
    property string question_section: ""
    property string question_article: ""
    property string question_text: ""
    property string question_help: ""
    property bool question_answered: false
    property bool answer_is_yes: false
    property string report_text: ""
    property int evidence_coverage: 0
    property string report_note: "Il controllo è salvato. Puoi esportare una copia del report, correggere le risposte oppure terminare questo controllo e iniziarne uno nuovo."
    property string evidence_folder: ""

    // ---- operation check
    property string op_system: ""
    property bool op_affects_person: false
    property bool op_ai_interaction: false
    property bool op_public_ai_content: false
    property bool op_human_oversight: false
    property bool op_disclosure: false
    property bool op_labelled: false
    property string op_verdict: ""
    property string op_result: ""

    // ---- automatic check
    property string inbox_folder: ""

    // ---- outcomes: raised from C++ after each write of the property, also of the same text
    signal status_text_written()
    signal saved_notice_text_written()
    signal intro_message_written()

    // ---- callbacks: each relayed to the one handler installed from C++
    signal navigate(int page)
    signal quit()
    signal begin_questions()
    signal answer(bool yes)
    signal go_back()
    signal finish_check()
    signal restart_check()
    signal edit_answers()
    signal save_txt()
    signal save_rtf()
    signal save_pdf()
    signal make_evidence_folder()
    signal show_evidence_folder()
    signal get_operation_result()
    signal save_monitoring_report()
    signal switch_automatic_check()
    signal prepare_linking()
    signal save_register()
    signal open_ai_act()
    signal open_calendar()
    signal open_omnibus()
    signal open_transparency()
    signal open_checker()
    signal open_resources()
    signal open_code_signing()
    signal open_feedback()
    signal open_enterprise()
}
