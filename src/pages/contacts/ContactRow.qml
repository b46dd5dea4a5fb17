import QtQuick
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Contacts

// One card of a group: its picture or initial, its display name (with the badge "Hauptkontakt"
// on the group's main card) and up to three of its numbers and addresses.
RowLayout {
    id: row

    // A member of a group record: name, letter, details, thumbnail, identifier.
    required property var contact
    property bool isMain: false

    readonly property alias avatar: avatar
    readonly property alias nameText: nameText

    spacing: 12

    Item {
        id: avatar
        objectName: "contactAvatar"
        Layout.preferredWidth: 40
        Layout.preferredHeight: 40
        Layout.topMargin: 2
        Layout.bottomMargin: 2
        Layout.alignment: Qt.AlignVCenter

        readonly property bool hasPicture: picture.hasImage

        ContactPicture {
            id: picture
            anchors.fill: parent
            imageData: row.contact ? row.contact.thumbnail : undefined
        }
        Rectangle {
            anchors.fill: parent
            visible: !picture.hasImage
            radius: width / 2
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.lighter(Theme.accent, 1.25) }
                GradientStop { position: 1; color: Theme.accent }
            }
            Text {
                objectName: "avatarLetter"
                anchors.centerIn: parent
                text: row.contact ? row.contact.letter : ""
                font.family: Theme.fontFamily
                font.pixelSize: Theme.headlineSize
                font.weight: Font.DemiBold
                color: "white"
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: 2

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            Text {
                id: nameText
                objectName: "contactName"
                Layout.fillWidth: implicitWidth > width
                Layout.maximumWidth: implicitWidth
                text: row.contact ? row.contact.name : ""
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
                font.weight: Font.Medium
                color: Theme.label
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Badge {
                objectName: "mainBadge"
                visible: row.isMain
                text: "Hauptkontakt"
                color: Theme.accent
            }
            Item { Layout.fillWidth: true }
        }
        Repeater {
            model: row.contact ? row.contact.details : []
            delegate: Text {
                required property string modelData
                Layout.fillWidth: true
                objectName: "contactDetail"
                text: modelData
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryLabel
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
