import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// One overview card: its icon and its button do one thing, select the card's page.
StatCard {
    id: card

    required property int target
    property string buttonText
    property bool prominent: false

    readonly property alias button: button

    Layout.fillWidth: true
    Layout.preferredWidth: 230
    symbol: Destinations.icon(target)
    iconTarget: IconTarget { action: () => Router.selection = card.target }

    BorderedButton {
        id: button
        objectName: card.objectName + "Button"
        text: card.buttonText
        prominent: card.prominent
        onClicked: Router.selection = card.target
    }
}
