import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.App

// "Über Clearnook": a small sheet in the program's look with its glyph, name and version. "OK",
// Return and Escape close it.
DialogFrame {
    id: sheet

    property string version: App.updater.currentVersion

    readonly property alias nameText: nameText
    readonly property alias versionText: versionText
    readonly property alias okButton: okButton

    objectName: "aboutSheet"
    width: 300
    padding: 28
    topPadding: 30
    onAccepted: close()
    onRejected: close()

    contentItem: ColumnLayout {
        spacing: 6

        AppGlyph {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 10
            size: 64
        }
        Text {
            id: nameText
            Layout.alignment: Qt.AlignHCenter
            text: "Clearnook"
            font.family: Theme.fontFamily
            font.pixelSize: Theme.title2Size
            font.weight: Font.Bold
            color: Theme.label
        }
        Text {
            id: versionText
            objectName: "aboutVersion"
            Layout.alignment: Qt.AlignHCenter
            text: "Version " + sheet.version
            font.family: Theme.fontFamily
            font.pixelSize: Theme.subheadlineSize
            color: Theme.secondaryLabel
        }
        BorderedButton {
            id: okButton
            objectName: "aboutOkButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 14
            Layout.minimumWidth: 90
            text: "OK"
            prominent: true
            onClicked: sheet.accept()
        }
    }
}
