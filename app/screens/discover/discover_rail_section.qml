import QtQuick
import Lunor

// A rail of the Discover list: its header (with SEE ALL when the section has one) and
// a horizontal row of cards of one kind ("live", "film", "keep" or "genreRail"), or the
// section's hint when it has no cards.
Column {
    id: root
    property var section: ({})
    property var screen
    property real entry: 1
    readonly property string kind: section.kind || ""
    readonly property bool live: kind === "live" || kind === "genreRail"
    readonly property int cls: Responsive.deviceClass
    readonly property real cardWidth: live ? Responsive.pick(cls, 180, {phone: 170, tablet: 220, tv: 230})
                                    : kind === "keep" ? Responsive.pick(cls, 260, {phone: 240, tablet: 290, tv: 310})
                                    : Responsive.pick(cls, 160, {phone: 150, tablet: 180, tv: 195})
    readonly property real railHeight: live ? Responsive.pick(cls, 190, {phone: 178, tablet: 220, tv: 230})
                                     : kind === "keep" ? Responsive.pick(cls, 180, {phone: 170, tablet: 200, tv: 215})
                                     : Responsive.pick(cls, 240, {phone: 230, tablet: 280, tv: 290})
    spacing: Responsive.spUnit * 3

    RailHeader {
        objectName: "header_" + (root.section.kicker || "")
        width: root.width
        kicker: root.section.kicker || ""
        title: root.section.title || ""
        accent: root.kind === "film" ? AppTheme.tertiary : AppTheme.primary
        seeAll: (root.section.seeAll || "").length > 0
        onSeeAllSelected: root.screen.seeAll(root.section.seeAll)
    }
    StyledText {
        visible: (root.section.hint || "").length > 0
        width: root.width
        text: root.section.hint || ""
        textStyle: AppType.bodyStyle(13 * Responsive.fsScale, 500, AppTheme.muted)
        wrapMode: Text.Wrap
    }
    ListView {
        id: rail
        objectName: "rail_" + (root.section.kicker || "")
        visible: count > 0
        width: root.width
        height: root.railHeight + 12
        orientation: ListView.Horizontal
        keyNavigationEnabled: false
        clip: false
        spacing: Responsive.spUnit * 3
        leftMargin: Responsive.spUnit * 5
        rightMargin: Responsive.spUnit * 5
        model: root.section.cards || []
        delegate: Loader {
            id: slot
            required property int index
            required property var modelData
            width: root.cardWidth
            height: root.railHeight
            y: 6
            sourceComponent: root.live ? channelCard : root.kind === "keep" ? keepCard : filmCard
            Component {
                id: channelCard
                DiscoverChannelCard {
                    objectName: "card_" + slot.index
                    card: slot.modelData
                    index: slot.index
                    shown: root.screen.entryShown(slot.index, root.entry)
                    onTap: root.screen.activate(slot.modelData.ref)
                }
            }
            Component {
                id: filmCard
                DiscoverVodPoster {
                    objectName: "card_" + slot.index
                    card: slot.modelData
                    index: slot.index
                    shown: root.screen.entryShown(slot.index, root.entry)
                    onTap: root.screen.activate(slot.modelData.ref)
                }
            }
            Component {
                id: keepCard
                DiscoverContinueCard {
                    objectName: "card_" + slot.index
                    card: slot.modelData
                    index: slot.index
                    shown: root.screen.entryShown(slot.index, root.entry)
                    onTap: root.screen.activate(slot.modelData.ref)
                }
            }
        }
    }
}
