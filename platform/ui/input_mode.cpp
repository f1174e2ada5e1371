#include "platform/ui/input_mode.h"
#include "platform/ui/keys.h"

#include <QCoreApplication>
#include <QInputDevice>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

namespace lunor::ui {

InputMode &InputMode::instance()
{
    static InputMode *mode = new InputMode;
    return *mode;
}

void InputMode::set(bool keyboard)
{
    if (m_keyboard == keyboard)
        return;
    m_keyboard = keyboard;
    Q_EMIT keyboardChanged();
}

namespace {

int qtKeyFor(LogicalKey key)
{
    switch (key) {
    case LogicalKey::Red: return Qt::Key_Red;
    case LogicalKey::Green: return Qt::Key_Green;
    case LogicalKey::Yellow: return Qt::Key_Yellow;
    case LogicalKey::Blue: return Qt::Key_Blue;
    case LogicalKey::Back: return Qt::Key_Back;
    case LogicalKey::Rewind: return Qt::Key_AudioRewind;
    case LogicalKey::FastForward: return Qt::Key_AudioForward;
    case LogicalKey::Subtitle: return Qt::Key_Subtitle;
    default: return 0;
    }
}

bool fromMouse(const QPointerEvent *e)
{
    const QPointingDevice *dev = e->pointingDevice();
    return !dev || dev->type() == QInputDevice::DeviceType::Mouse
        || dev->type() == QInputDevice::DeviceType::TouchPad;
}

} // namespace

void InputFilter::install(QCoreApplication *app)
{
    static QPointer<InputFilter> installed;
    if (!app || installed)
        return;
    installed = new InputFilter(app);
    app->installEventFilter(installed);
}

bool InputFilter::eventFilter(QObject *receiver, QEvent *event)
{
    // Items receive the window's events again; act once, where the window gets them.
    if (!receiver->isWindowType())
        return false;
    auto *window = static_cast<QWindow *>(receiver);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (event->type() == QEvent::KeyRelease && key->isAutoRepeat())
            return true;
        if (event->type() == QEvent::KeyPress)
            InputMode::instance().noteKeyOrMouse();
        if (key->key() == 0 || key->key() == Qt::Key_unknown) {
            const int mapped = qtKeyFor(logicalKeyFor(key->key(), key->nativeVirtualKey()));
            if (mapped) {
                QKeyEvent translated(key->type(), mapped, key->modifiers(), key->nativeScanCode(),
                                     key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                                     key->isAutoRepeat(), key->count());
                QCoreApplication::sendEvent(window, &translated);
                return true;
            }
        }
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!fromMouse(mouse))
            return false;
        InputMode::instance().noteKeyOrMouse();
        if (mouse->button() == Qt::BackButton) {
            if (event->type() == QEvent::MouseButtonPress) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
                QCoreApplication::sendEvent(window, &press);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_Back, Qt::NoModifier);
                QCoreApplication::sendEvent(window, &release);
            }
            return true;
        }
        return false;
    }
    case QEvent::MouseMove:
    case QEvent::Wheel:
        if (fromMouse(static_cast<QPointerEvent *>(event)))
            InputMode::instance().noteKeyOrMouse();
        return false;
    case QEvent::TouchBegin:
        InputMode::instance().noteTouch();
        return false;
    default:
        return false;
    }
}

} // namespace lunor::ui
