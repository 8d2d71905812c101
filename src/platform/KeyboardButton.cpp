#include "platform/KeyboardButton.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace {

// Attached to the control as its child: its keys, and what pressing it does.
class TButtonKeys : public QObject {
public:
    TButtonKeys(QWidget* control, std::function<void()> press, QAccessible::Role role)
        : QObject(control), press_(std::move(press)), role_(role)
    {
        setObjectName(QStringLiteral("qf_button_keys"));
    }

    QAccessible::Role Role() const { return role_; }

    void Press()
    {
        auto* control = static_cast<QWidget*>(parent());
        if (control->isEnabled() && press_) {
            auto press = press_; // pressing may take the control apart
            press();
        }
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods != Qt::NoModifier
            || (key->key() != Qt::Key_Space && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter))
            return false;
        if (!key->isAutoRepeat())
            Press();
        return true;
    }

private:
    std::function<void()> press_;
    QAccessible::Role role_;
};

TButtonKeys* KeysOf(const QObject* control)
{
    return control->findChild<TButtonKeys*>(QStringLiteral("qf_button_keys"), Qt::FindDirectChildrenOnly);
}

// What a screen reader sees of such a control: its role, its name, and a press action.
class TKeyboardButtonAccessible : public QAccessibleWidget {
public:
    TKeyboardButtonAccessible(QWidget* control, QAccessible::Role role) : QAccessibleWidget(control, role) { }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction()) {
            if (TButtonKeys* keys = KeysOf(widget()))
                keys->Press();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.disabled = !widget()->isEnabled();
        return s;
    }
};

QAccessibleInterface* KeyboardButtonFactory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    TButtonKeys* keys = KeysOf(object);
    return keys ? new TKeyboardButtonAccessible(static_cast<QWidget*>(object), keys->Role()) : nullptr;
}

// One per window: the frame around the focused keyboard button, over the window's other
// controls, invisible to the mouse.
class TFocusFrame : public QWidget {
public:
    explicit TFocusFrame(QWidget* window) : QWidget(window)
    {
        setObjectName(QStringLiteral("qf_focus_frame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { Follow(now); });
    }

private:
    static constexpr int Margin = 2;

    void Follow(QWidget* focused)
    {
        if (!focused || focused->window() != parentWidget() || !KeysOf(focused)) {
            hide();
            return;
        }
        const QPoint topLeft = focused->mapTo(parentWidget(), QPoint(0, 0));
        setGeometry(QRect(topLeft, focused->size()).adjusted(-Margin, -Margin, Margin, Margin));
        raise();
        show();
    }

    void paintEvent(QPaintEvent*) override
    {
        // Black with white dashes over it, two pixels wide: one of them stands out on any skin.
        QPainter p(this);
        const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(Qt::black, 2));
        p.drawRect(frame);
        p.setPen(QPen(Qt::white, 2, Qt::DashLine));
        p.drawRect(frame);
    }
};

} // namespace

void MakeKeyboardButton(QWidget* control, std::function<void()> press, QAccessible::Role role)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(KeyboardButtonFactory);
        return true;
    }();
    (void)factoryInstalled;
    auto* keys = new TButtonKeys(control, std::move(press), role);
    control->installEventFilter(keys);
    control->setFocusPolicy(Qt::StrongFocus);
    // Setting the control's name may have made its interface for screen readers already, as the
    // plain control it was: that one goes, and the next question makes the button's.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(control); made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    QWidget* window = control->window();
    if (!window->findChild<TFocusFrame*>(QStringLiteral("qf_focus_frame"), Qt::FindDirectChildrenOnly))
        new TFocusFrame(window);
}
