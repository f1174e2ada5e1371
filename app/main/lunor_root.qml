import QtQuick
import Lunor

// The root of the application's view. From the outside in: the offline strip, the
// reminder watcher, the account watcher and the navigator with its routes; the snack
// bars over everything. A Back (Escape, the remote's Back, the mouse's back button)
// that no screen consumed is the system Back.
FocusScope {
    id: root
    objectName: "lunorRoot"
    width: 1280
    height: 720
    focus: true

    Rectangle {
        anchors.fill: parent
        color: AppTheme.scaffold
    }
    OfflineBanner {
        anchors.fill: parent
        offline: OfflineState.offline
        ReminderWatcher {
            anchors.fill: parent
            SablewaveWatcher {
                anchors.fill: parent
                NavigatorHost {
                    objectName: "navigatorHost"
                    anchors.fill: parent
                    focus: true
                }
            }
        }
    }
    SnackBarHost {
        anchors.fill: parent
    }
    Keys.onPressed: (e) => {
        if (RemoteKeys.isBack(e)) {
            e.accepted = true
            Navigator.maybePop()
        }
    }
}
