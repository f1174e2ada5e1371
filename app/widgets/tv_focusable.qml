import QtQuick
import Lunor

// A focusable wrapper for remote, keyboard, mouse and touch: `select` runs on the
// activation keys (Enter, keypad Enter, select, Space, gamepad A; no modifier held;
// again on each repeat), a tap or a click; a tap does not move focus. `highlighted`
// tells the content to draw itself lit: focus shown or mouse hover, both only in the
// keyboard-and-mouse input mode. When the focus highlight shows, the wrapper scrolls
// itself into the middle of its scroll views (180 ms).
Item {
    id: root
    signal select()
    signal focusChange(bool shown)
    property bool autofocus: false
    // Whether the focus highlight scrolls the wrapper into view; an owner that scrolls
    // for it (or not at all) turns this off.
    property bool scrollsIntoView: true

    readonly property bool focusShown: activeFocus && InputMode.keyboard
    readonly property bool hovered: hover.hovered && InputMode.keyboard
    readonly property bool highlighted: focusShown || hovered

    activeFocusOnTab: true
    focus: autofocus
    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height

    Keys.onPressed: (e) => { if (RemoteKeys.activates(e)) { e.accepted = true; root.select() } }
    onFocusShownChanged: {
        root.focusChange(focusShown)
        if (focusShown && scrollsIntoView)
            FocusScroll.centreInView(root, 180)
    }

    TapHandler { onTapped: root.select() }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
}
