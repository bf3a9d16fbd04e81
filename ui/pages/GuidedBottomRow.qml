import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// The last row of the form: "Cancella risposte e ricomincia" always and, on the last
// question only, "Termina, calcola e salva il report" before it.
Item {
    id: bottom_row

    required property MainWindowInterface window
    // The current question is the last one; the page decides it.
    property bool last_question: false
    readonly property bool answered: window ? window.question_answered : false

    implicitHeight: 42
    Layout.minimumWidth: (finish_slot.visible ? finish_slot.implicitWidth + buttons.spacing : 0)
                         + reset.implicitWidth

    RowLayout {
        id: buttons
        anchors.fill: parent
        spacing: 6

        Loader {
            id: finish_slot
            objectName: "finish_slot"
            Layout.alignment: Qt.AlignTop
            Layout.preferredHeight: 40
            Layout.minimumWidth: implicitWidth
            active: bottom_row.last_question
            visible: active

            sourceComponent: PushButton {
                text: "Termina, calcola e salva il report"
                enabled: bottom_row.answered
                onClicked: {
                    if (bottom_row.window)
                        bottom_row.window.finish_check()
                }

                // "Correggi risposte" can bring it under the pointer: a double click there
                // must not save the check again.
                ArrivalGuard {}
            }
        }

        PushButton {
            id: reset
            objectName: "reset_button"
            Layout.alignment: Qt.AlignTop
            Layout.preferredHeight: 40
            Layout.minimumWidth: implicitWidth
            text: "Cancella risposte e ricomincia"
            onClicked: {
                if (bottom_row.window)
                    bottom_row.window.restart_check()
            }

            // It takes the place of "Termina" when a refused finish removes that button, and
            // of "Inizia le 40 domande" when the questions begin: the second click of a double
            // click there must not wipe the check.
            ArrivalGuard {
                objectName: "reset_guard"
            }
        }

        Item {
            Layout.fillWidth: true
        }
    }
}
