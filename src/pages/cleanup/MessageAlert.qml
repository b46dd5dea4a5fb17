import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Clearnook.Ui
import Clearnook.Cleanup

// The alert "Hinweis" over the clean-up service's message: open while a message is set, centred
// in the window. However it is closed, the message is cleared, so the same text never shows twice;
// a later message opens it again. Pages include it once.
Dialog {
    id: alert
    objectName: "messageAlert"

    readonly property bool hasMessage: MacCleanupService.message !== undefined && MacCleanupService.message !== null
    readonly property alias okButton: okButton
    readonly property alias messageText: messageText

    title: "Hinweis"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.CloseOnEscape
    focus: true
    width: 360
    padding: 22
    topPadding: 20
    header: null
    footer: null

    // Opens only once the alert has a window to appear in.
    function update() {
        if (hasMessage && parent !== null) {
            if (!visible)
                open()
        } else if (!hasMessage && visible) {
            close()
        }
    }

    onHasMessageChanged: update()
    onParentChanged: update()
    Component.onCompleted: update()
    onClosed: {
        if (hasMessage)
            MacCleanupService.message = undefined
    }

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }

    background: Item {
        DropShadow {
            anchors.fill: alertBackground
            source: alertBackground
            verticalOffset: 8
            radius: 24
            samples: 49
            color: Qt.rgba(0, 0, 0, 0.22)
            transparentBorder: true
        }
        ContinuousRect {
            id: alertBackground
            anchors.fill: parent
            radius: 14
            color: Theme.cardBackground
            borderColor: Theme.opacity(Theme.label, 0.12)
            borderWidth: 1
        }
    }

    contentItem: ColumnLayout {
        spacing: 10

        Text {
            Layout.fillWidth: true
            text: alert.title
            font.family: Theme.fontFamily
            font.pixelSize: Theme.headlineSize
            font.weight: Font.Bold
            color: Theme.label
            wrapMode: Text.Wrap
        }
        Text {
            id: messageText
            Layout.fillWidth: true
            // Empty while the alert closes after the message was cleared elsewhere.
            text: alert.hasMessage ? String(MacCleanupService.message) : ""
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            color: Theme.label
            wrapMode: Text.Wrap
        }
        BorderedButton {
            id: okButton
            objectName: "messageOkButton"
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 8
            Layout.minimumWidth: 72
            text: "OK"
            prominent: true
            onClicked: alert.close()
        }
    }
}
