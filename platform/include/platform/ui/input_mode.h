#pragma once
// The application-wide input filter and the highlight mode it keeps.
//
// Highlight mode: after key or mouse input the application is in the keyboard-and-mouse
// mode, in which focused controls show their focus highlight and hovered ones their
// hover highlight; after touch input it is in the touch mode, in which they show
// neither. It starts in the keyboard-and-mouse mode (a desktop or a television).
//
// The filter, installed once on the application:
// - drops X11 auto-repeat key releases before any item sees them;
// - translates remote keys that Qt only knows by their X11 keysym (colour keys, ...)
//   into Qt's key codes;
// - turns the mouse's back button into a Back key press and release;
// - notes the kind of each input for the highlight mode.

#include <QObject>

class QCoreApplication;

namespace lunor::ui {

class InputMode : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool keyboard READ keyboard NOTIFY keyboardChanged)

public:
    static InputMode &instance();

    // True in the keyboard-and-mouse highlight mode, false in the touch mode.
    bool keyboard() const { return m_keyboard; }
    void noteKeyOrMouse() { set(true); }
    void noteTouch() { set(false); }

Q_SIGNALS:
    void keyboardChanged();

private:
    void set(bool keyboard);
    bool m_keyboard = true;
};

class InputFilter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Installs one filter on the application (again: no effect).
    static void install(QCoreApplication *app);

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override;
};

} // namespace lunor::ui
