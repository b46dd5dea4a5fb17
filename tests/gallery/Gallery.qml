import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui
import Clearnook.Watch

// Every shared component in representative states. Each section is saved as a picture of its
// own as well (objectName "section:<name>").
Rectangle {
    id: gallery
    width: 1400
    height: 3500
    color: Theme.groupedBackground

    component Section: ColumnLayout {
        property string title
        default property alias body: holder.data
        spacing: 8
        Text {
            text: parent.title
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Theme.tertiaryLabel
        }
        Item {
            id: holder
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }

    component Caption: Text {
        font.family: Theme.fontFamily
        font.pixelSize: 10
        color: Theme.secondaryLabel
    }

    Flow {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 28

        // The figure rolls and the busy tile pulses: main.cpp grabs it frame by frame.
        Section {
            objectName: "motion"
            title: "NumericText, Tile3D in motion"
            Row {
                spacing: 20
                NumericText {
                    objectName: "motionFigure"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "41 GB"
                    font.family: Theme.fontFamily
                    font.pixelSize: 34
                    font.weight: Font.Bold
                }
                Tile3D { size: 56; symbol: "magnifyingglass"; color: Theme.files; isBusy: true }
            }
        }

        Section {
            objectName: "section:tiles"
            title: "Tile3D, IconTile, SidebarTile"
            Column {
                spacing: 14
                Row {
                    spacing: 14
                    Repeater {
                        model: [22, 30, 36, 40, 56, 64, 72]
                        Column {
                            required property int modelData
                            spacing: 4
                            Tile3D { size: parent.modelData; symbol: "trash"; color: Theme.trash }
                            Caption { text: parent.modelData }
                        }
                    }
                    Column {
                        spacing: 4
                        IconTile { symbol: "magnifyingglass"; color: Theme.files; isBusy: true }
                        Caption { text: "busy" }
                    }
                }
                Row {
                    spacing: 10
                    Repeater {
                        model: [
                            ["internaldrive", Theme.accent], ["photo.on.rectangle.angled", Theme.photos],
                            ["person.2", Theme.contacts], ["chart.pie", Theme.disk], ["doc.zipper", Theme.files],
                            ["doc.on.doc", Theme.duplicates], ["shippingbox", Theme.caches], ["trash", Theme.trash],
                            ["envelope", Theme.mail], ["xmark.bin", Theme.uninstall],
                            ["checkmark.shield", Theme.security], ["eye.slash", Theme.background],
                            ["gauge.with.dots.needle.67percent", Theme.speed], ["arrow.down.app", Theme.updates]
                        ]
                        IconTile { required property var modelData; symbol: modelData[0]; color: modelData[1] }
                    }
                }
                Column {
                    spacing: 6
                    Repeater {
                        model: [["internaldrive", Theme.accent, "Übersicht"], ["doc.zipper", Theme.files, "Große Dateien"],
                                ["shippingbox", Theme.caches, "Caches & Protokolle"], ["eye.slash", Theme.background, "Versteckte Programme"]]
                        Row {
                            required property var modelData
                            spacing: 8
                            SidebarTile { symbol: parent.modelData[0]; color: parent.modelData[1] }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: parent.modelData[2]
                                font.family: Theme.fontFamily
                                font.pixelSize: 13
                                color: Theme.label
                            }
                        }
                    }
                }
            }
        }

        Section {
            objectName: "section:icons"
            title: "Icon table"
            Grid {
                columns: 8
                spacing: 6
                Repeater {
                    model: Icons.symbols()
                    Column {
                        required property string modelData
                        width: 78
                        SymbolIcon { anchors.horizontalCenter: parent.horizontalCenter; name: parent.modelData; size: 20 }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: parent.modelData
                            elide: Text.ElideMiddle
                            font.family: Theme.fontFamily
                            font.pixelSize: 8
                            color: Theme.secondaryLabel
                        }
                    }
                }
            }
        }

        Section {
            objectName: "section:cards"
            title: "Card, StatCard, NoteCard"
            ColumnLayout {
                width: 820
                spacing: 16
                Card {
                    Text {
                        text: "Eine Karte mit Inhalt; sie ist so breit wie ihr Platz."
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        color: Theme.label
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16
                    StatCard {
                        Layout.preferredWidth: 1
                        symbol: "doc.zipper"; color: Theme.files
                        title: "Große Dateien"; value: "12,3 GB"; detail: "48 Dateien über 100 MB"
                        BorderedButton { text: "Ansehen"; symbol: "magnifyingglass" }
                    }
                    StatCard {
                        Layout.preferredWidth: 1
                        symbol: "shippingbox"; color: Theme.caches; isBusy: true
                        title: "Caches"; value: "1,23 GB"
                        detail: "Zwischenspeicher deiner Programme, die sich gefahrlos löschen lassen und neu angelegt werden."
                    }
                    StatCard {
                        Layout.preferredWidth: 1
                        iconTarget: IconTarget { action: function() {} }
                        symbol: "trash"; color: Theme.trash
                        title: "Papierkorb"; value: "Null KB"; detail: "Leer"
                        BorderedButton { text: "Leeren"; prominent: true; tint: Theme.red }
                    }
                }
                NoteCard {
                    symbol: "lightbulb"; color: Theme.duplicates; title: "Tipp für Webmail"
                    text: "Liest du deine E-Mails im Browser, liegen sie auf dem Server des Anbieters. Dort lässt sich Platz nur über die Weboberfläche freigeben; Clearnook sieht nur, was Mail auf dem Mac speichert."
                }
            }
        }

        Section {
            objectName: "section:headers"
            title: "PageHeader"
            ColumnLayout {
                width: 820
                spacing: 0
                PageHeader {
                    symbol: "doc.zipper"; color: Theme.files
                    value: "12,3 GB"; caption: "in 48 Dateien"
                    explanation: "Die größten Dateien in deinem Benutzerordner. Wähle aus, was weg kann – alles wandert zuerst in den Papierkorb."
                    SelectAllButton { }
                    BorderedButton { text: "Suchen"; prominent: true; symbol: "magnifyingglass" }
                }
                PageHeader {
                    symbol: "shippingbox"; color: Theme.caches; isBusy: true
                    value: "Suche …"; caption: "Caches"
                    explanation: "Ein sehr langer Erklärungstext, der mehr als drei Zeilen füllen würde, wenn man ihn ließe. Er läuft weiter und weiter, damit sichtbar wird, dass nach drei Zeilen Schluss ist und der Rest abgeschnitten wird. Noch ein Satz, und noch einer, und dann noch einer, der nicht mehr erscheinen darf."
                }
            }
        }

        Section {
            objectName: "section:rings"
            title: "StorageRing 0 / 0.5 / 0.95, BeveledRing, RingSector"
            Row {
                spacing: 20
                StorageRing { width: 200; height: 200; fraction: 0; centerValue: "994 GB"; centerCaption: "frei" }
                StorageRing { width: 200; height: 200; fraction: 0.5; centerValue: "500 GB"; centerCaption: "frei" }
                StorageRing { width: 200; height: 200; fraction: 0.95; centerValue: "49,7 GB"; centerCaption: "frei" }
                StorageRing { width: 120; height: 160; fraction: 0.999; centerValue: "1 GB"; centerCaption: "frei"; lineWidth: 14 }
                BeveledRing { width: 120; height: 120; fraction: 0.3; bandWidth: 24; face: Theme.caches; light: Theme.blended(Theme.caches, true, 0.45); dark: Theme.blended(Theme.caches, false, 0.4); edge: Theme.blended(Theme.caches, false, 0.45) }
                RingSector { width: 120; height: 120; fraction: 0.7; bandWidth: 20; color: Theme.files; strokeColor: Theme.label; strokeWidth: 0.5 }
            }
        }

        Section {
            objectName: "section:bars"
            title: "CategoryBar, AppGlyph, SectionTitle, buttons, Badge"
            ColumnLayout {
                width: 820
                spacing: 14
                CategoryBar {
                    Layout.fillWidth: true
                    total: 500e9
                    segments: [
                        { name: "Fotos", color: Theme.photos, bytes: 80e9 },
                        { name: "Videos", color: Theme.videos, bytes: 45e9 },
                        { name: "Große Dateien", color: Theme.files, bytes: 120e9 },
                        { name: "Caches", color: Theme.caches, bytes: 9e9 },
                        { name: "Protokolle", color: Theme.logs, bytes: 0.4e9 },
                        { name: "Papierkorb", color: Theme.trash, bytes: 0 }
                    ]
                }
                Row {
                    spacing: 20
                    AppGlyph { size: 64 }
                    AppGlyph { size: 76 }
                    AppGlyph { size: 128 }
                    AppGlyph { size: 32 }
                }
                SectionTitle { text: "Programme" }
                Row {
                    spacing: 10
                    SelectAllButton { }
                    SelectAllButton { allSelected: true }
                    SelectAllButton { compact: true; title: "Alle Duplikate" }
                    BorderedButton { text: "In den Papierkorb legen …"; symbol: "trash"; prominent: true; controlSize: "large" }
                    BorderedButton { text: "Abbrechen"; tint: Theme.gray }
                }
                Row {
                    spacing: 8
                    Badge { text: "Systemdienst"; color: Theme.gray }
                    Badge { text: "Signiert"; color: Theme.security }
                    Badge { text: "Admin"; color: Theme.orange }
                    Badge { text: ""; color: Theme.red }
                    Badge { text: "App Store"; color: Theme.blue }
                }
                Row {
                    spacing: 8
                    Badge { text: "Programm"; color: Theme.disk; fill: 0.15; horizontalPadding: 6; verticalPadding: 1 }
                    Badge { text: "Mediathek"; color: Theme.disk; fill: 0.15; horizontalPadding: 6; verticalPadding: 1 }
                    Badge { text: "Admin-Passwort"; color: Theme.orange; fill: 0.15; horizontalPadding: 6; verticalPadding: 1 }
                }
            }
        }

        Section {
            objectName: "section:selectionbars"
            title: "SelectionBar: floating (files, mail), along the edge (duplicates), photo delete bar"
            Column {
                width: 820
                spacing: 14
                Rectangle {
                    width: 820; height: 120; color: Theme.groupedBackground
                    border.color: Theme.opacity(Theme.label, 0.1)
                    SelectionBar {
                        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                        count: 3
                        title: "1,2 GB"
                        detail: "3 ausgewählt"
                        buttonText: "In den Papierkorb …"
                    }
                }
                Rectangle {
                    width: 820; height: 100; color: Theme.groupedBackground
                    border.color: Theme.opacity(Theme.label, 0.1)
                    SelectionBar {
                        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                        slides: false
                        floating: false
                        sidePadding: 24
                        count: 2
                        largeTitle: false
                        title: "2 Kopien gewählt · 4 MB"
                        warning: "Bei 1 Gruppe(n) sind alle Kopien gewählt – davon bleibt sicherheitshalber alles erhalten."
                        buttonText: "In den Papierkorb …"
                        buttonTint: Theme.red
                    }
                }
                Rectangle {
                    width: 820; height: 80; color: Theme.groupedBackground
                    border.color: Theme.opacity(Theme.label, 0.1)
                    SelectionBar {
                        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                        slides: false
                        floating: false
                        sidePadding: 16
                        endPadding: 8
                        buttonFills: true
                        count: 4
                        buttonText: "4 löschen"
                        buttonDetail: "· 12 MB"
                    }
                }
            }
        }

        Section {
            objectName: "section:states"
            title: "ScanningState, EmptyState, PermissionPrompt, PermissionDenied"
            Row {
                spacing: 12
                Rectangle {
                    width: 320; height: 300; color: Theme.cardBackground
                    ScanningState { anchors.fill: parent; text: "Große Dateien werden gesucht …"; symbol: "doc.zipper"; color: Theme.files }
                }
                Rectangle {
                    width: 320; height: 300; color: Theme.cardBackground
                    EmptyState { anchors.fill: parent; icon: "checkmark.seal"; text: "Keine Dateien über 100 MB gefunden. Dein Benutzerordner ist aufgeräumt." }
                }
                Rectangle {
                    width: 320; height: 300; color: Theme.cardBackground
                    PermissionPrompt {
                        anchors.fill: parent; icon: "person.2.circle"
                        title: "Doppelte Kontakte finden"; text: "Clearnook braucht Zugriff auf deine Kontakte, um doppelte Karten zu finden."
                        buttonTitle: "Zugriff erlauben"
                    }
                }
                Rectangle {
                    width: 320; height: 300; color: Theme.cardBackground
                    PermissionDenied { anchors.fill: parent; what: "Fotos" }
                }
            }
        }

        Section {
            objectName: "section:appicons"
            title: "AppIcon, PageScroll"
            Row {
                spacing: 16
                AppIcon { url: "/usr"; fallback: "gearshape.2"; size: 64 }
                AppIcon { url: "/nowhere/Gone.app"; fallback: "gearshape.2"; size: 64 }
                AppIcon { url: ""; fallback: "terminal"; size: 32 }
                AppIcon { url: "/etc/hostname"; fallback: "doc"; size: 32 }
                Rectangle {
                    width: 700; height: 220; color: Theme.groupedBackground
                    border.color: Theme.quaternaryLabel
                    PageScroll {
                        anchors.fill: parent
                        SectionTitle { text: "Abschnitt" }
                        NoteCard { symbol: "info.circle"; title: "Gut zu wissen"; text: "Eine Notiz in einer Seite, die scrollt."; color: Theme.accent }
                        NoteCard { symbol: "key"; title: "Admin-Passwort"; text: "Einige Reste liegen in Systemordnern."; color: Theme.orange }
                    }
                }
            }
        }

        Section {
            objectName: "section:watch"
            title: "TopNoticeCard, MenuBarPanelContent"
            Row {
                spacing: 24
                Column {
                    spacing: 8
                    TopNoticeCard {
                        symbol: "internaldrive"; tint: Theme.red; titleText: "Wenig Speicherplatz"
                        bodyText: "Nur noch 4 GB frei. Clearnook kann nachsehen, was sich aufräumen lässt."
                        primaryText: "Scannen"; secondaryText: "Ignorieren"
                    }
                    TopNoticeCard {
                        symbol: "exclamationmark.triangle"; tint: Theme.red
                        titleText: "Ein sehr langer Programmname, der über zwei Zeilen hinaus ginge, wenn man ihn ließe <b>fett</b> reagiert nicht"
                        bodyText: "Schließen beendet das Programm. Nicht gesicherte Änderungen darin gehen dabei verloren."
                        primaryText: "Schließen"; secondaryText: "Ignorieren"
                    }
                    TopNoticeCard {
                        composited: false
                        symbol: "exclamationmark.triangle"; tint: Theme.red; titleText: "Rechner ließ sich nicht beenden"
                        bodyText: "Öffne im Apple-Menü „Sofort beenden …“ (⌥⌘⎋) und beende es dort."
                        primaryText: "Öffnen"; secondaryText: "Schließen"
                    }
                }
                Rectangle {
                    width: panelContent.implicitWidth
                    height: panelContent.implicitHeight
                    color: Theme.windowBackground
                    border.width: 1
                    border.color: Theme.opacity(Theme.label, 0.12)
                    MenuBarPanelContent { id: panelContent; shown: false }
                }
            }
        }
    }
}
