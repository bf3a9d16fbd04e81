import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts

// The one window: the side column with the navigation, and the content column with the
// current page, the saved-file panel and the status strip. Its properties and signals are
// the window interface of src/compliance/window_properties.h; the handlers reach them
// from C++ by name (src/app/qt_window.cpp), the pages bind to them.
ApplicationWindow {
    id: root

    // ---- navigation and window-wide state
    property int current_page: 0
    readonly property real content_width: content_area.width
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

    title: "Velmora EU"
    color: Theme.window_background
    visible: false
    width: 1120
    height: 760
    minimumWidth: 900
    minimumHeight: 650
    Universal.theme: Universal.Dark

    // What the content column shows. It follows the three properties that decide it only
    // once the handler that wrote them has returned: all the writes of one handler take
    // effect together, a page that invoked `navigate` finishes its own click before it is
    // dropped, and of several writes of `current_page` only the last builds a page.
    QtObject {
        id: shown
        property int page: 0
        property bool saved_notice: false
        property bool status: false
    }

    function refresh_children() {
        shown.page = root.current_page
        shown.saved_notice = root.saved_notice_visible
        shown.status = root.status_text !== ""
    }

    onCurrent_pageChanged: Qt.callLater(root.refresh_children)
    onSaved_notice_visibleChanged: Qt.callLater(root.refresh_children)
    onStatus_textChanged: Qt.callLater(root.refresh_children)
    Component.onCompleted: refresh_children()

    Rectangle {
        id: side_column
        objectName: "side_column"
        x: 0
        width: 210
        height: parent.height
        color: Theme.side_background

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 14
            spacing: 8

            RowLayout {
                objectName: "header_row"
                Layout.fillWidth: true
                Layout.preferredHeight: 76
                Layout.minimumHeight: 76
                Layout.maximumHeight: 76
                spacing: 10

                Image {
                    objectName: "logo"
                    Layout.preferredWidth: 52
                    Layout.preferredHeight: 64
                    Layout.alignment: Qt.AlignTop
                    source: "images/logo.png"
                    // Only the figure, without the empty margins of the square picture.
                    sourceClipRect: Qt.rect(308, 22, 503, 965)
                    fillMode: Image.PreserveAspectFit
                    horizontalAlignment: Image.AlignHCenter
                    smooth: true
                    mipmap: true
                    Accessible.role: Accessible.Graphic
                }

                Text {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    text: "VELMORA EU"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.ExtraBold
                    color: Theme.text
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.NoWrap
                }
            }

            Repeater {
                model: ["Home", "Controllo guidato", "Controlla operazione", "Controllo automatico",
                    "Registro", "Normativa", "Guida", "Feedback", "Versione Aziende"]

                Button {
                    required property int index
                    required property string modelData
                    Layout.fillWidth: true
                    text: modelData
                    onClicked: root.navigate(index)
                }
            }

            Item {
                Layout.fillHeight: true
            }

            Button {
                Layout.fillWidth: true
                text: "Esci"
                onClicked: root.quit()
            }

            Text {
                Layout.fillWidth: true
                text: "Dati locali · offline"
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Theme.accent
                wrapMode: Text.NoWrap
            }

            Text {
                Layout.fillWidth: true
                text: "Realizzato da Quintavo"
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Theme.footer_text
                wrapMode: Text.NoWrap
            }
        }
    }

    Rectangle {
        id: content_area
        objectName: "content_column"
        anchors.left: side_column.right
        anchors.right: parent.right
        height: parent.height
        color: Theme.content_background

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            Repeater {
                model: [home_page, guided_check_page, operation_check_page, automatic_check_page,
                    register_page, regulations_page, guide_page, feedback_page, business_page]

                Loader {
                    required property int index
                    required property Component modelData
                    objectName: "page_slot_" + index
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumWidth: 50
                    Layout.minimumHeight: 50
                    active: shown.page === index
                    visible: active
                    sourceComponent: modelData
                }
            }

            Item {
                objectName: "band"
                Layout.fillWidth: true
                Layout.preferredHeight: 14
                Layout.minimumHeight: 14
                Layout.maximumHeight: 14
            }

            Loader {
                objectName: "saved_notice_slot"
                Layout.fillWidth: true
                Layout.preferredHeight: 78
                Layout.minimumHeight: 78
                Layout.maximumHeight: 78
                active: shown.saved_notice
                visible: active
                sourceComponent: SavedReportDialog { window: root }
            }

            Loader {
                objectName: "status_slot"
                Layout.fillWidth: true
                Layout.preferredHeight: 34
                Layout.minimumHeight: 34
                Layout.maximumHeight: 34
                active: shown.status
                visible: active
                sourceComponent: StatusStrip { window: root }
            }
        }
    }

    Component { id: home_page; HomePage { window: root } }
    Component { id: guided_check_page; GuidedCheckPage { window: root } }
    Component { id: operation_check_page; OperationCheckPage { window: root } }
    Component { id: automatic_check_page; AutomaticCheckPage { window: root } }
    Component { id: register_page; RegisterPage { window: root } }
    Component { id: regulations_page; RegulationsPage { window: root } }
    Component { id: guide_page; GuidePage { window: root } }
    Component { id: feedback_page; FeedbackPage { window: root } }
    Component { id: business_page; BusinessPage { window: root } }
}
