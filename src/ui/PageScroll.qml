import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Clearnook.Ui

// The scrolling column of a page's sections: at most 980 points wide including its padding of
// 24, centred in a scroll view as wide as the page. The children are the sections, 16 apart.
// A page with a wider column of its own (the overview) sets the three figures.
ScrollView {
    id: scroll

    default property alias content: column.data
    property real maximumWidth: 980
    property real pagePadding: 24
    property alias sectionSpacing: column.spacing
    readonly property alias column: column
    // The width each section is offered.
    readonly property real sectionWidth: column.width

    Layout.fillWidth: true
    Layout.fillHeight: true
    contentWidth: availableWidth
    contentHeight: column.implicitHeight + 2 * pagePadding
    // The indicator shows whenever there is something to scroll.
    ScrollBar.vertical.policy: contentHeight > availableHeight ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    Item {
        implicitWidth: scroll.availableWidth
        implicitHeight: column.implicitHeight + 2 * scroll.pagePadding

        ColumnLayout {
            id: column
            readonly property real outerWidth: Math.min(scroll.maximumWidth, scroll.availableWidth)
            x: (scroll.availableWidth - outerWidth) / 2 + scroll.pagePadding
            y: scroll.pagePadding
            width: Math.max(0, outerWidth - 2 * scroll.pagePadding)
            spacing: 16
        }
    }
}
