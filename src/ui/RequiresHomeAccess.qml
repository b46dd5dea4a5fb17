import QtQuick
import QtQuick.Dialogs
import QtQuick.Layouts
import Clearnook.Ui

// The gate around the pages that read the whole home folder: the page while access is
// granted, otherwise a card that asks for the home folder through an open panel. The main
// window passes the page's destination icon and colour.
Item {
    id: gate

    property string icon
    property color color: Theme.accent
    property Component content
    readonly property bool granted: HomeAccess.isGranted
    readonly property alias page: loader.item

    // Shows the open panel; the chosen folder decides in HomeAccess.grant().
    function request() {
        panel.open()
    }

    Loader {
        id: loader
        anchors.fill: parent
        active: gate.granted
        sourceComponent: gate.content
    }

    Rectangle {
        id: card
        objectName: "homeAccessCard"
        anchors.fill: parent
        visible: !gate.granted
        color: Theme.groupedBackground

        ColumnLayout {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 80)
            spacing: 16

            IconTile {
                Layout.alignment: Qt.AlignHCenter
                symbol: gate.icon
                color: gate.color
                size: 64
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Zugriff auf deinen Benutzerordner"
                color: Theme.label
                font.pixelSize: Theme.title2Size
                font.weight: Font.DemiBold
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                Layout.maximumWidth: 440
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Apple lässt Apps aus dem App Store nur in Ordner schauen, die du selbst freigibst. Wähle einmal deinen Benutzerordner – Clearnook merkt sich das."
                color: Theme.secondaryLabel
                font.pixelSize: Theme.bodySize
            }
            BorderedButton {
                objectName: "homeAccessRequest"
                Layout.alignment: Qt.AlignHCenter
                text: "Benutzerordner freigeben …"
                prominent: true
                controlSize: "large"
                onClicked: gate.request()
            }
        }
    }

    FolderDialog {
        id: panel
        objectName: "homeAccessPanel"
        title: HomeAccess.panelMessage
        acceptLabel: "Freigeben"
        currentFolder: UserHome.fileUrl
        onAccepted: {
            if (!HomeAccess.grant(selectedFolder))
                wrongFolder.open()
        }
    }

    MessageDialog {
        id: wrongFolder
        objectName: "homeAccessWrongFolder"
        text: HomeAccess.wrongFolderMessage
        informativeText: HomeAccess.wrongFolderText
        buttons: MessageDialog.Ok
    }
}
