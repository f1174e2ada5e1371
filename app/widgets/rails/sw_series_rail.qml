import QtQuick
import Lunor

// The series rows of Discover: "YOURS" / "Favourite series" when a favourite is in the
// list, and "NEW" / "New series". Hidden (zero size) without series. Posters are 110 px
// wide on phones, 130 on tablets and desktops; a row is width / 0.68 + 12 high.
FocusScope {
    id: root
    readonly property alias railState: rail
    readonly property real posterWidth: Responsive.pick(Responsive.deviceClass, 120,
                                                        {phone: 110, tablet: 130, desktop: 130, tv: 150})
    implicitWidth: 640
    implicitHeight: rail.shown ? rows.implicitHeight : 0
    visible: rail.shown

    SwSeriesRailState { id: rail }

    Column {
        id: rows
        width: parent.width
        spacing: Responsive.spUnit * 5
        Repeater {
            model: rail.rows
            delegate: Column {
                id: row
                required property int index
                required property var modelData
                width: rows.width
                spacing: Responsive.spUnit * 3
                RailHeader {
                    width: parent.width
                    kicker: row.modelData.kicker
                    title: row.modelData.title
                    accent: AppTheme.tertiary
                }
                ListView {
                    objectName: "seriesRow" + row.index
                    width: parent.width
                    height: root.posterWidth / 0.68 + 12
                    orientation: ListView.Horizontal
                    keyNavigationEnabled: false
                    clip: false
                    spacing: Responsive.spUnit * 2.5
                    model: row.modelData.series
                    delegate: SwPoster {
                        required property int index
                        required property var modelData
                        objectName: "seriesPoster" + row.index + "_" + index
                        width: root.posterWidth
                        height: root.posterWidth / 0.68
                        y: 6
                        title: modelData.name
                        imageUrl: modelData.cover
                        favourite: false
                        onTap: rail.open(row.index, index)
                    }
                }
            }
        }
    }
}
