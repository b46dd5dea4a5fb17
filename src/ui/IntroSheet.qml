import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui

// The welcome sheet of the first start: 540 × 620 over the window while "introGesehen" is
// false; in a window lower than 660 points it takes the window's height less 40. Only its start
// button closes it (it stores "introGesehen"), and Return presses it; the Escape key and clicks
// beside it do nothing. The main window places it once, over its whole content.
//
// The start button is pinned under the scrolling points rather than being their last element,
// so that it is in sight at every window size without scrolling.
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
        height: sheet.Window.height > 0 && sheet.Window.height < 660 ? sheet.Window.height - 40 : 620
        padding: 0
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: sheet.shown && sheet.Window.window !== null
        background: null

        contentItem: IntroView {
            id: view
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
            objectName: "introScroll"
            anchors { left: parent.left; right: parent.right; top: parent.top; bottom: footer.top }
            contentWidth: availableWidth
            contentHeight: content.implicitHeight + 22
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
            }
        }

        // Return presses the start button.
        Shortcut {
            sequences: ["Return", "Enter"]
            enabled: view.visible
            onActivated: view.done()
        }

        // The start button, pinned under the points.
        Item {
            id: footer
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: start.implicitHeight + 16 + 24

            Rectangle {
                anchors { left: parent.left; right: parent.right; top: parent.top }
                height: 1
                // A hairline while there is more to scroll to.
                visible: scroll.contentItem.contentY + scroll.height < scroll.contentHeight - 1
                color: Theme.opacity(Theme.label, 0.1)
            }

            BorderedButton {
                id: start
                objectName: "introStart"
                anchors { left: parent.left; right: parent.right; top: parent.top
                          leftMargin: 32; rightMargin: 32; topMargin: 16 }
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
