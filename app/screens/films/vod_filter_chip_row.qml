import QtQuick
import Lunor

// The film browser's chip rows: the source ("All VOD", "Recently Watched") and, when
// there are category keys, "ALL" and one chip per key with its count. Taps set the
// browser's source and category; the remote moves through VodsState's chip positions.
Column {
    id: root
    property VodsState browser
    readonly property int h: browser && browser.hasHistory ? 1 : 0
    readonly property var keys: browser ? browser.categoryChips : []
    // The focused position, only while the row is driven by keys (-1: the search box).
    readonly property int focused: browser && browser.filterRowActive && Controller.currentFocusNode === 2
                                   ? browser.focusedChip : -2
    readonly property real fs: Responsive.fsScale
    spacing: 8

    function ensureFocusedChipVisible() {
        if (!browser || focused < 0)
            return
        if (focused <= h)
            centre(sources, focused)
        else
            centre(categories, focused - h - 1)
    }
    function centre(view, index) {
        const item = view.itemAtIndex(index)
        if (!item) {
            view.positionViewAtIndex(index, ListView.Center)
            return
        }
        const target = Math.max(0, Math.min(item.x + item.width / 2 - view.width / 2, view.contentWidth - view.width))
        scroll.target = view
        scroll.to = target
        scroll.restart()
    }
    NumberAnimation { id: scroll; property: "contentX"; duration: 180; easing.type: Easing.OutCubic }

    component Chip: Rectangle {
        id: chip
        property string label
        property string count
        property string icon
        property bool selected
        property bool isFocused
        property bool category
        signal tapped()
        height: 32
        width: chipRow.implicitWidth + 24
        radius: 16
        color: selected && category ? AppTheme.categoryChipSelectedFill : (selected ? AppTheme.chipSelectedFill : AppTheme.card)
        border.width: isFocused ? 2 : (selected && category ? 0 : 1)
        border.color: isFocused ? (selected && category ? AppTheme.primary : AppTheme.onBackground) : AppTheme.pillBorder
        Behavior on color { ColorAnimation { duration: 200 } }
        Behavior on border.color { ColorAnimation { duration: 200 } }
        readonly property color ink: selected && category ? AppTheme.primary : AppTheme.onBackground
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 6
            MaterialIcon { visible: chip.icon.length > 0; name: chip.icon; size: 16; color: chip.ink; anchors.verticalCenter: parent.verticalCenter }
            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.label
                textStyle: AppType.bodyStyle(root.fs * 12, chip.selected ? 800 : 600, chip.ink)
            }
            StyledText {
                visible: chip.count.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: "\u00b7 " + chip.count
                textStyle: AppType.bodyStyle(root.fs * 12, 500, Qt.rgba(chip.ink.r, chip.ink.g, chip.ink.b, 0.6))
            }
        }
        TapHandler { onTapped: chip.tapped() }
    }

    ListView {
        id: sources
        objectName: "vodSourceChips"
        width: root.width
        height: 32
        orientation: ListView.Horizontal
        spacing: 8
        clip: true
        model: root.h === 1 ? 2 : 1
        delegate: Chip {
            required property int index
            objectName: "vodChip_" + index
            label: index === 0 ? "All VOD" : "Recently Watched"
            icon: index === 0 && root.browser && root.browser.filter === 0 ? "list" : ""
            selected: root.browser && root.browser.filter === index
            isFocused: root.focused === index
            onTapped: root.browser.setSource(index)
        }
    }
    ListView {
        id: categories
        objectName: "vodCategoryChips"
        visible: root.keys.length > 0
        width: root.width
        height: visible ? 32 : 0
        orientation: ListView.Horizontal
        spacing: 8
        clip: true
        model: root.keys.length > 0 ? root.keys.length + 1 : 0
        delegate: Chip {
            required property int index
            readonly property var entry: index > 0 ? root.keys[index - 1] : null
            objectName: "vodChip_" + (root.h + 1 + index)
            category: true
            label: entry ? entry.label : "ALL"
            count: entry && entry.count > 0 ? String(entry.count) : ""
            selected: root.browser && (entry ? root.browser.category === entry.key : root.browser.category === null
                                                || root.browser.category === undefined)
            isFocused: root.focused === root.h + 1 + index
            onTapped: root.browser.tapCategory(entry ? entry.key : null)
        }
    }
}
