import QtQuick
import Lunor

// The shared controls of the series and account screens, the image views and the
// loading skeleton on one screen. `logoUrl` and `missingUrl` come from the test (a
// picture the test panel serves and one it answers 404 for).
CinemaBackdrop {
    id: root
    property string logoUrl
    property string missingUrl
    property int taps: 0

    Row {
        x: 32; y: 32
        spacing: 40
        Column {
            spacing: 18
            width: 520
            StyledText { text: "CONTROLS"; textStyle: AppType.labelStyle() }
            Row {
                spacing: 12
                SwButton { objectName: "buttonFocused"; label: "Start over"; icon: "replay"; autofocus: true; onTap: root.taps++ }
                SwButton { objectName: "buttonFilled"; label: "Watch live"; icon: "live_tv"; filled: true; onTap: root.taps++ }
                SwButton { objectName: "buttonDisabled"; label: "Renew"; icon: "block"; actionEnabled: false; onTap: root.taps++ }
            }
            Row {
                spacing: 12
                SwButton { label: "Sign out"; icon: "logout"; danger: true; filled: true }
                SwButton { label: "Delete"; icon: "delete"; danger: true }
                SwButton { width: 150; label: "A label far too long for the button" }
            }
            Row {
                spacing: 10
                SwPill { objectName: "pillSelected"; label: "All"; selected: true; onTap: root.taps++ }
                SwPill { label: "Drama"; icon: "theater_comedy"; onTap: root.taps++ }
                SwPill { label: "Season 2" }
            }
            Row {
                spacing: 16
                SwPoster { objectName: "posterLogo"; width: 130; height: 190; title: "Served picture"; imageUrl: root.logoUrl; favourite: true }
                SwPoster { objectName: "posterEmpty"; width: 130; height: 190; title: "No picture at all: a title long enough to need more than two lines"; imageUrl: "" }
                SwPoster { objectName: "posterMissing"; width: 130; height: 190; title: "Missing (404)"; imageUrl: root.missingUrl }
            }
        }
        Column {
            spacing: 18
            width: 560
            StyledText { text: "IMAGES"; textStyle: AppType.labelStyle() }
            Row {
                spacing: 16
                AppNetworkImage { objectName: "imageLogo"; width: 120; height: 80; radius: 10; url: root.logoUrl; fillMode: Image.PreserveAspectFit }
                AppNetworkImage { objectName: "imageMissing"; width: 120; height: 80; radius: 10; url: root.missingUrl; placeholderIcon: "movie" }
                AppNetworkImage { objectName: "imageEmpty"; width: 120; height: 80; radius: 10; url: "" }
                CachedImage {
                    objectName: "cachedEmpty"
                    width: 120; height: 80
                    url: ""
                    errorDelegate: Rectangle {
                        id: errorView
                        color: "#33FF3B5C"; radius: 10
                        StyledText { anchors.centerIn: parent; text: errorView.parent ? errorView.parent.errorText : ""; textStyle: AppType.labelStyle() }
                    }
                }
            }
            StyledText { text: "LOADING"; textStyle: AppType.labelStyle() }
            ShimmerLoading { objectName: "skeleton"; width: parent.width; count: 10 }
        }
    }
}
