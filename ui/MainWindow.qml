import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import QtQuick.Templates as T
import "focus.js" as Focus

// The one window: the side column with the navigation, and the content column with the
// current page, the saved-file panel and the status strip. Its properties and callbacks
// are declared by MainWindowInterface.
MainWindowInterface {
    id: root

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
        const page_changed = shown.page !== root.current_page
        const notice_closed = shown.saved_notice && !root.saved_notice_visible
        const focus_in_notice = root.in_saved_notice(root.activeFocusItem)
        const keys = Focus.by_keys(root)
        shown.page = root.current_page
        shown.saved_notice = root.saved_notice_visible
        shown.status = root.status_text !== ""
        // A new page is met from its first control, as the next Tab would reach it.
        if (page_changed && shown.page >= 0 && shown.page < page_slots.count)
            page_focus.enter(page_slots.itemAt(shown.page).item, keys)
        // The panel's "OK" goes with the panel: the focus goes back to the control that had it
        // before, the export that opened the panel.
        else if (notice_closed && focus_in_notice)
            root.return_from_notice(keys)
    }

    // Tab and Shift+Tab from content that holds the focus without being a stop of the tab
    // chain itself (a page or a block just shown): on from there, not from the window's start,
    // which is where Qt Quick goes when no stop has the focus.
    function tab_from_focus(key, modifiers) {
        if (key !== Qt.Key_Tab && key !== Qt.Key_Backtab)
            return false
        if (modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
            return false
        const focused = root.activeFocusItem
        if (!focused || focused === keys_scope || focused === root.contentItem || focused.activeFocusOnTab)
            return false
        const forward = key === Qt.Key_Tab && !(modifiers & Qt.ShiftModifier)
        const next = focused.nextItemInFocusChain(forward)
        if (!next || next === focused)
            return false
        next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        return true
    }

    // The control that opened the saved-file panel, outside it.
    QtObject {
        id: before_notice
        property Item control: null
    }

    // Noted as the export's handler writes the panel's properties: the focus is then on the
    // control that invoked it.
    function note_opener() {
        const focused = root.activeFocusItem
        if (focused && focused !== keys_scope && focused !== root.contentItem && !root.in_saved_notice(focused))
            before_notice.control = focused
    }
    onSaved_notice_textChanged: {
        if (root.saved_notice_visible)
            root.note_opener()
    }

    function in_saved_notice(item) {
        for (let up = item; up; up = up.parent) {
            if (up === saved_notice_slot)
                return true
        }
        return false
    }

    function return_from_notice(keys) {
        const control = before_notice.control
        if (control && control.visible && control.enabled)
            control.forceActiveFocus(keys ? Qt.TabFocusReason : Qt.MouseFocusReason)
    }

    FocusRequest {
        id: page_focus
        window: root
    }

    onCurrent_pageChanged: Qt.callLater(root.refresh_children)
    onSaved_notice_visibleChanged: {
        if (root.saved_notice_visible)
            root.note_opener()
        Qt.callLater(root.refresh_children)
    }
    onStatus_textChanged: Qt.callLater(root.refresh_children)
    Component.onCompleted: refresh_children()

    // Holds the side column and the content column. A key that no control in them used, and
    // every key while no control has the focus (it comes back here when the focused control
    // goes), moves the current page's view: a page of text can be read with the keys alone.
    FocusScope {
        id: keys_scope
        objectName: "keys_scope"
        anchors.fill: parent
        focus: true

        Keys.onPressed: event => {
            if (root.tab_from_focus(event.key, event.modifiers)) {
                event.accepted = true
                return
            }
            const slot = page_slots.itemAt(shown.page)
            const page = slot ? slot.item : null
            event.accepted = page instanceof ScrollFrame && page.scroll_by_key(event.key, event.modifiers)
        }

        Rectangle {
            id: side_column
            objectName: "side_column"
            x: 0
            width: root.side_column_width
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

                    PageText {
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

                    PushButton {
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

                PushButton {
                    Layout.fillWidth: true
                    text: "Esci"
                    onClicked: root.quit()
                }

                PageText {
                    Layout.fillWidth: true
                    text: "Dati locali · offline"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Theme.accent
                    wrapMode: Text.NoWrap
                }

                PageText {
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
                    id: page_slots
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
                    id: saved_notice_slot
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

                // With no page (a number outside 0 to 8) the rest stays at the top.
                Item {
                    Layout.fillHeight: true
                    visible: shown.page < 0 || shown.page > 8
                }
            }
        }
    }

    // The keyboard focus on a button, plainly: the style's dotted line hardly shows on the
    // dark frame. Fields, drop-downs and the text area draw the same frame themselves.
    Rectangle {
        objectName: "focus_frame"
        parent: root.activeFocusControl
        anchors.fill: parent
        z: 1000
        visible: parent instanceof T.AbstractButton && parent.visualFocus
        color: "transparent"
        border.width: 2
        // On a light control (the saved-file panel's "OK") the blue would all but vanish
        // (1.01:1 on the button at rest): there the panel's navy, at least 4:1 on every
        // fill of the button and 11:1 on the panel.
        border.color: parent && parent.Universal.theme === Universal.Light ? Theme.notice_text : Theme.accent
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
