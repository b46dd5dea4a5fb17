import QtQuick
import Clearnook.Ui
import Clearnook.Cleanup

// The clean-up service's message in the alert "Hinweis" on `page` (a Destination). A message that
// answers one page's request (a refused password for the system caches) shows there alone; the
// others show on whichever page carrying this alert is open.
MessageAlert {
    required property int page
    // Only messages for this page: the overview hears of its full scan's request, nothing else.
    property bool ownOnly: false

    readonly property int messagePage: MacCleanupService.messagePage
    serviceMessage: messagePage === page || (messagePage < 0 && !ownOnly) ? MacCleanupService.message : undefined
    onDismissed: MacCleanupService.message = undefined
}
