import QtQuick
import QtQuick.Controls
import Clearnook.Ui
import Clearnook.Update

// Around the window's content: the update sheet while `showPrompt`, the alert "Clearnook-Update"
// while `message` holds a text, and the launch check each time the content is shown.
Item {
    id: modifier

    property QtObject updater: SelfUpdater
    default property alias content: holder.data

    readonly property alias prompt: prompt
    readonly property alias alert: alert

    Item {
        id: holder
        anchors.fill: parent
    }

    // No prompt opens over the welcome sheet: an update found meanwhile is offered once it is closed.
    StoredSetting {
        id: introSeen
        key: "introGesehen"
        defaultValue: false
    }

    UpdatePromptView {
        id: prompt
        updater: modifier.updater

        function update() {
            if (modifier.updater.showPrompt && introSeen.value === true && parent !== null) {
                if (!visible)
                    open()
            } else if (!modifier.updater.showPrompt && visible) {
                close()
            }
        }

        Component.onCompleted: update()
        onParentChanged: update()
        onOpened: modifier.updater.promptShown()
        onClosed: modifier.updater.showPrompt = false

        Connections {
            target: modifier.updater
            function onShowPromptChanged() { prompt.update() }
        }
        Connections {
            target: introSeen
            function onValueChanged() { prompt.update() }
        }
    }

    // The page of the release stays at hand while one is offered.
    MessageAlert {
        id: alert
        objectName: "updateAlert"
        title: "Clearnook-Update"
        serviceMessage: modifier.updater.message !== "" && introSeen.value === true ? modifier.updater.message : undefined
        actionText: modifier.updater.available ? "Auf GitHub öffnen" : "OK"
        cancelText: modifier.updater.available ? "OK" : ""
        confirmButtonName: "updateAlertConfirm"
        cancelButtonName: "updateAlertCancel"
        messageText.textFormat: Text.PlainText
        titleText.textFormat: Text.PlainText
        onAccepted: {
            if (modifier.updater.available)
                modifier.updater.openReleasePage()
        }
        onDismissed: modifier.updater.message = ""
    }

    // A window closed to the menu bar keeps its items visible: its own visibility counts too.
    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible

    function launchCheck() {
        if (onScreen)
            updater.startLaunchCheck()
    }

    Component.onCompleted: launchCheck()
    onOnScreenChanged: launchCheck()
}
