import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui

// The welcome sheet of the first start: 540 × 620 over the window while "introGesehen" is
// false. Only its start button closes it (it stores "introGesehen"); the Escape key and
// clicks beside it do nothing. The main window places it once, over its whole content.
Item {
    id: sheet

    // The edition whose points are shown: the built one.
    property bool storeEdition: Edition.isAppStore
    readonly property bool shown: !seen.value

    StoredSetting {
        id: seen
        key: "introGesehen"
        defaultValue: false
    }

    Popup {
        id: popup
        objectName: "introPopup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 540
        height: 620
        padding: 0
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: sheet.shown && sheet.Window.window !== null
        background: null

        contentItem: IntroView {
            storeEdition: sheet.storeEdition
            onDone: seen.value = true
        }
    }

    // One area of the program: its tile, heading and explanation.
    component IntroPoint: RowLayout {
        id: point

        property string icon
        property color color
        property string title
        property string text

        spacing: 14

        IconTile {
            Layout.alignment: Qt.AlignTop
            symbol: point.icon
            color: point.color
            size: 38
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: 3

            Text {
                Layout.fillWidth: true
                text: point.title
                color: Theme.label
                font.pixelSize: Theme.headlineSize
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
            Text {
                Layout.fillWidth: true
                text: point.text
                color: Theme.secondaryLabel
                font.pixelSize: Theme.subheadlineSize
                wrapMode: Text.Wrap
            }
        }
    }

    // The sheet's content; `done` is the start button.
    component IntroView: Rectangle {
        id: view

        property bool storeEdition: false
        readonly property var points: [
            { icon: "checkmark.shield", color: Theme.accent, title: "Sicher aufräumen",
              text: "Clearnook fasst nichts von macOS selbst an. Es zeigt nur Dateien in deinem Benutzerordner und löscht nie ohne deine Bestätigung. Alles wandert zuerst in den Papierkorb.",
              direct: true, store: true },
            { icon: Destinations.icon(Destination.LargeFiles), color: Theme.files, title: "Große Dateien, Caches, Papierkorb",
              text: "Findet große Dateien in Downloads, Schreibtisch und Co., zeigt die Zwischenspeicher deiner Programme, große Mails und wie voll der Papierkorb ist.",
              direct: true, store: false },
            { icon: Destinations.icon(Destination.Security), color: Theme.security, title: "Schutz & Tempo",
              text: "Prüft die Schutzfunktionen von macOS, zeigt versteckte Hintergrund-Programme, was deinen Mac bremst und für welche Programme es Updates gibt.",
              direct: true, store: false },
            { icon: Destinations.icon(Destination.LargeFiles), color: Theme.files, title: "Große und doppelte Dateien",
              text: "Findet große und doppelte Dateien in deinem Benutzerordner und zeigt, welche Ordner wie viel Platz belegen.",
              direct: false, store: true },
            { icon: Destinations.icon(Destination.Photos), color: Theme.photos, title: "Fotos aufräumen",
              text: "Findet doppelte und sehr ähnliche Fotos, sammelt Bildschirmfotos und zeigt große Videos. Gelöschtes liegt zuerst 30 Tage in „Zuletzt gelöscht“.",
              direct: true, store: true },
            { icon: Destinations.icon(Destination.Contacts), color: Theme.contacts, title: "Kontakte zusammenführen",
              text: "Doppelte Kontakte werden gefunden und auf Wunsch zu einem zusammengeführt.",
              direct: true, store: true }
        ].filter(entry => storeEdition ? entry.store : entry.direct)
        readonly property string privacy: Platform.isMac && !storeEdition
            ? "Alles passiert auf deinem Mac. Nur die Update-Suche fragt bei Apple, den Herstellern und GitHub nach Versionsnummern."
            : "Alles passiert nur auf deinem " + Platform.deviceName + ". Nichts wird hochgeladen."

        signal done()

        color: Theme.groupedBackground
        radius: 10
        clip: true

        ScrollView {
            id: scroll
            anchors.fill: parent
            contentWidth: availableWidth
            contentHeight: content.implicitHeight
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            ColumnLayout {
                id: content
                width: scroll.availableWidth
                spacing: 22

                AppGlyph {
                    Layout.topMargin: 36
                    Layout.leftMargin: 32
                    size: 76
                }

                ColumnLayout {
                    Layout.leftMargin: 32
                    Layout.rightMargin: 32
                    Layout.fillWidth: true
                    spacing: 6

                    Text {
                        Layout.fillWidth: true
                        text: "Willkommen bei Clearnook"
                        color: Theme.label
                        font.pixelSize: Theme.largeTitleSize
                        font.weight: Font.Bold
                        wrapMode: Text.Wrap
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "Mehr Platz – ohne Risiko. Kurz vorweg, was die App kann:"
                        color: Theme.secondaryLabel
                        font.pixelSize: Theme.headlineSize
                        font.weight: Font.Bold
                        wrapMode: Text.Wrap
                    }
                }

                Repeater {
                    model: view.points

                    IntroPoint {
                        required property var modelData

                        Layout.leftMargin: 32
                        Layout.rightMargin: 32
                        Layout.fillWidth: true
                        icon: modelData.icon
                        color: modelData.color
                        title: modelData.title
                        text: modelData.text
                    }
                }

                RowLayout {
                    Layout.leftMargin: 32
                    Layout.rightMargin: 32
                    Layout.fillWidth: true
                    spacing: 6

                    SymbolIcon {
                        Layout.alignment: Qt.AlignTop
                        name: "lock.fill"
                        color: Theme.secondaryLabel
                        size: Theme.footnoteSize
                    }
                    Text {
                        Layout.fillWidth: true
                        text: view.privacy
                        color: Theme.secondaryLabel
                        font.pixelSize: Theme.footnoteSize
                        wrapMode: Text.Wrap
                    }
                }

                BorderedButton {
                    objectName: "introStart"
                    Layout.leftMargin: 32
                    Layout.rightMargin: 32
                    Layout.bottomMargin: 24
                    Layout.fillWidth: true
                    text: "Los geht’s"
                    prominent: true
                    controlSize: "large"
                    topPadding: 8
                    bottomPadding: 8
                    font.pixelSize: Theme.headlineSize
                    font.weight: Font.Bold
                    onClicked: view.done()
                }
            }
        }
    }
}
