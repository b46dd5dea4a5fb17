import QtQuick
import QtQuick.Controls
import QtTest
import Clearnook.Ui
import Clearnook.App

// The shared confirmation, the message alert and the About sheet: one frame, Return presses the
// default button and Escape cancels.
TestCase {
    id: testCase
    name: "Dialogs"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: confirmation
        ConfirmationDialog {
            objectName: "confirm"
            title: "Papierkorb endgültig leeren?"
            message: "Das lässt sich nicht rückgängig machen."
            actionText: "Endgültig löschen"
            destructive: true
        }
    }
    Component {
        id: alertComponent
        MessageAlert {
            property var notice: undefined
            property int dismissals: 0
            serviceMessage: notice
            onDismissed: { dismissals++; notice = undefined }
        }
    }
    Component {
        id: aboutComponent
        AboutSheet { version: "0.1.0" }
    }
    Component {
        id: buttonRow
        Row {
            spacing: 10
            BorderedButton { objectName: "first"; text: "Eins" }
            BorderedButton { objectName: "second"; text: "Zwei" }
        }
    }

    function colourOf(button) {
        return button.background.color
    }

    function test_confirmationButtons() {
        const d = createTemporaryObject(confirmation, testCase)
        d.open()
        tryCompare(d, "opened", true)
        compare(d.titleText.text, "Papierkorb endgültig leeren?")
        compare(d.messageText.text, "Das lässt sich nicht rückgängig machen.")
        compare(d.cancelButton.text, "Abbrechen")
        compare(d.confirmButton.text, "Endgültig löschen")
        compare(d.confirmButton.objectName, "confirmConfirm")
        // The action is the default button, filled, red when it removes something; Abbrechen
        // stands before it.
        verify(d.confirmButton.prominent)
        verify(!d.cancelButton.prominent)
        verify(Qt.colorEqual(d.confirmButton.tint, Theme.red))
        verify(d.cancelButton.mapToItem(null, 0, 0).x < d.confirmButton.mapToItem(null, 0, 0).x)
        d.close()
    }

    function test_keys_data() {
        return [
            { tag: "Return confirms", key: Qt.Key_Return, accepted: 1, rejected: 0 },
            { tag: "Enter confirms", key: Qt.Key_Enter, accepted: 1, rejected: 0 },
            { tag: "Escape cancels", key: Qt.Key_Escape, accepted: 0, rejected: 1 },
        ]
    }

    function test_keys(data) {
        const d = createTemporaryObject(confirmation, testCase)
        let accepted = 0
        let rejected = 0
        d.accepted.connect(() => accepted++)
        d.rejected.connect(() => rejected++)
        d.open()
        tryCompare(d, "opened", true)
        // Also with the focus on the other button, as after Tab.
        d.cancelButton.forceActiveFocus(Qt.TabFocusReason)
        keyClick(data.key)
        tryCompare(d, "visible", false)
        compare(accepted, data.accepted)
        compare(rejected, data.rejected)
    }

    function test_buttonsClose() {
        const d = createTemporaryObject(confirmation, testCase)
        let accepted = 0
        d.accepted.connect(() => accepted++)
        d.open()
        tryCompare(d, "opened", true)
        mouseClick(d.cancelButton)
        tryCompare(d, "visible", false)
        compare(accepted, 0)
        d.open()
        tryCompare(d, "opened", true)
        mouseClick(d.confirmButton)
        tryCompare(d, "visible", false)
        compare(accepted, 1)
    }

    // The alert shows any service's message, an empty text too, and reports its dismissal.
    function test_messageAlert_data() {
        return [
            { tag: "OK", close: "ok" },
            { tag: "Return", close: Qt.Key_Return },
            { tag: "Escape", close: Qt.Key_Escape },
        ]
    }

    function test_messageAlert(data) {
        const a = createTemporaryObject(alertComponent, testCase)
        verify(!a.visible)
        a.notice = ""
        tryCompare(a, "opened", true)
        compare(a.title, "Hinweis")
        compare(a.messageText.text, "")
        verify(!a.cancelButton.visible)
        compare(a.okButton.text, "OK")
        a.notice = "Der Papierkorb konnte nicht geleert werden."
        compare(a.messageText.text, "Der Papierkorb konnte nicht geleert werden.")
        if (data.close === "ok")
            mouseClick(a.okButton)
        else
            keyClick(data.close)
        tryCompare(a, "visible", false)
        compare(a.dismissals, 1)
        compare(a.notice, undefined)
    }

    function test_aboutSheet() {
        const sheet = createTemporaryObject(aboutComponent, testCase)
        sheet.open()
        tryCompare(sheet, "opened", true)
        compare(sheet.nameText.text, "Clearnook")
        compare(sheet.versionText.text, "Version 0.1.0")
        keyClick(Qt.Key_Escape)
        tryCompare(sheet, "visible", false)
        sheet.open()
        tryCompare(sheet, "opened", true)
        keyClick(Qt.Key_Return)
        tryCompare(sheet, "visible", false)
    }

    // Tab moves a visible focus ring from control to control; a click shows none.
    function test_tabShowsAFocusRing() {
        const row = createTemporaryObject(buttonRow, testCase)
        const first = findChild(row, "first")
        const second = findChild(row, "second")
        const ringOf = button => {
            for (let i = 0; i < button.background.children.length; ++i) {
                const child = button.background.children[i]
                if (child.shown !== undefined)
                    return child
            }
            return null
        }
        mouseClick(first)
        verify(first.activeFocus)
        verify(!ringOf(first).visible)
        keyClick(Qt.Key_Tab)
        verify(second.activeFocus)
        verify(ringOf(second).visible)
        verify(!ringOf(first).visible)
        keyClick(Qt.Key_Backtab)
        verify(first.activeFocus)
        verify(ringOf(first).visible)
        verify(!ringOf(second).visible)
    }
}
