import QtQuick
import QtQuick.Layouts
import Clearnook.Ui

// The mail page's tip for those who read their mail in the browser.
NoteCard {
    objectName: "gmailTip"
    Layout.fillWidth: true
    symbol: "lightbulb"
    title: "Tipp für Webmail"
    text: "Liest du deine E-Mails im Browser? Bei Gmail findest du große E-Mails mit der Suche „larger:10M“, bei Outlook über „Ansicht › Nach Größe sortieren“. So wird auch Speicher in deinem E-Mail-Konto frei."
    color: Theme.accent
}
