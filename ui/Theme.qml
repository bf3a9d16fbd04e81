pragma Singleton
import QtQuick

// The colours of the dark frame that recur across the window and the pages.
QtObject {
    readonly property color window_background: "#03143A"
    readonly property color side_background: "#020D26"
    readonly property color content_background: "#061B46"
    readonly property color text: "#F4F7FF"
    readonly property color secondary_text: "#AEBED8"
    readonly property color accent: "#6EA8FF"
    readonly property color notice: "#FFCC00"
    readonly property color notice_text: "#061B46"
    readonly property color strip: "#173F78"
    readonly property color footer_text: "#94A9C8"
    readonly property color disabled_fill: "#35415A"
    readonly property color disabled_border: "#56617A"
    readonly property color disabled_text: "#9DA8BC"
    readonly property color link_fill: "#102F63"
    readonly property color link_hover_fill: "#173F78"
    readonly property color link_border: "#315B9C"
    readonly property color tick: "#03143A"
    // Texts on the pages' cards.
    readonly property color card_label: "#AFC0DB"
    readonly property color card_body: "#C4D3EA"
    readonly property color card_paragraph: "#E6EFFF"
    readonly property color card_border: "#2455A4"
    readonly property color alert: "#FF7884"
    // Fields, drop-downs and menus on the dark frame.
    readonly property color field_background: "#0A2354"
    readonly property color field_border: "#315B9C"
    readonly property color field_focus_border: "#6EA8FF"
    readonly property color popup_background: "#0B2D66"
    readonly property color popup_highlight: "#1D4C8F"
    readonly property color dimmed_text: "#6B7C9A"
}
