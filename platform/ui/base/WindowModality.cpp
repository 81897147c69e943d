#include "platform/ui/base/WindowModality.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "platform/ui/base/Forms.h"
#include "platform/ui/base/WindowPlacement.h"

namespace ui {

namespace {

// The count of sessions that disabled a window lives on the window itself,
// so that it goes with the window.
constexpr char kDisabledCount[] = "kovenal_disabled_by_modal";
// Set once the rule watches a modal window's destruction.
constexpr char kWatched[] = "kovenal_modal_watched";

int DisabledCount(const QWidget* window) { return window->property(kDisabledCount).toInt(); }
void AddDisabled(QWidget* window, int delta) {
    const int count = DisabledCount(window) + delta;
    assert(count >= 0);
    window->setProperty(kDisabledCount, count > 0 ? QVariant(count) : QVariant());
}

// Menus, tool tips and the like are parts of another window, never disabled
// nor placed; the toolkit's notification-area icon is a borderless window
// the window manager never sees, which the platform did not count among the
// program's windows either.
bool IsProgramWindow(const QWidget* w) {
    if (!w->isWindow()) return false;
    switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop: return false;
    default: break;
    }
    if (w->inherits("QSystemTrayIconSys")) return false;
    return !(w->windowFlags().testFlag(Qt::BypassWindowManagerHint) && !dynamic_cast<const TForm*>(w));
}

bool IsUserInput(const QEvent& e) {
    switch (e.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Enter:
    case QEvent::HoverEnter:
    case QEvent::HoverMove: return true;
    default: return false;
    }
}

class TModality final : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (!object->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(object);
        switch (event->type()) {
        case QEvent::Show:
            if (widget->isWindow() && !event->spontaneous()) Shown(*widget);
            return false;
        case QEvent::Hide:
            if (widget->isWindow() && !event->spontaneous()) End(widget);
            return false;
        default: break;
        }
        if (FSessions.empty()) return false;
        QWidget* window = widget->window();
        if (!window || DisabledCount(window) == 0) return false;
        if (event->type() == QEvent::Close) {
            // The desktop's close button of a disabled window does nothing;
            // the program itself may still close it.
            if (!event->spontaneous()) return false;
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::ShortcutOverride) {
            // Taken as a plain key, which is then dropped: no shortcut of a
            // disabled window fires.
            event->accept();
            return true;
        }
        if (!IsUserInput(*event)) return false;
        if (event->type() == QEvent::MouseButtonPress) BringUpModalOf(window);
        return true;
    }

    QWidget* Active() const {
        for (auto it = FSessions.rbegin(); it != FSessions.rend(); ++it)
            if (it->Modal && it->Modal->isVisible()) return it->Modal;
        return nullptr;
    }

private:
    struct TSession {
        // Compared, never followed: a window being destroyed is no longer
        // reachable through its QPointer when it says so.
        const QObject* Key = nullptr;
        QPointer<QWidget> Modal;
        std::vector<QPointer<QWidget>> Disabled;
        QPointer<QWidget> ActiveBefore;
    };

    void Shown(QWidget& window) {
        if (!IsProgramWindow(&window)) return;
        PlaceNewWindow(window);
        TakeKeyboard(window);
        if (window.windowModality() != Qt::NonModal) {
            // The toolkit reads the modality when the native window is
            // shown, right after this event: it never sees one.
            window.setAttribute(Qt::WA_ShowModal, false);
            Begin(window);
        } else if (!FSessions.empty()) {
            // Shown while a modal window runs: above it (the window manager
            // may stack a window the program did not ask for below).
            QPointer<QWidget> shown(&window);
            QTimer::singleShot(0, &window, [shown] {
                if (shown && shown->isVisible()) shown->raise();
            });
        }
    }

    // A window the user opens takes the keyboard, so that its keys
    // (Escape, Enter, typing) work at once: without a window manager
    // nothing else would give it the focus, and with one it is what the
    // window manager does anyway. A window shown without activation (an
    // alarm over the user's work) or one that takes no focus is left out.
    static void TakeKeyboard(QWidget& window) {
        if (window.testAttribute(Qt::WA_ShowWithoutActivating) ||
            window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
            return;
        QPointer<QWidget> shown(&window);
        QTimer::singleShot(0, &window, [shown] {
            if (shown && shown->isVisible() && !IsDisabledByModal(shown)) shown->activateWindow();
        });
    }

    void Begin(QWidget& modal) {
        End(&modal);  // shown modal again without a hide in between
        TSession session;
        session.Key = &modal;
        session.Modal = &modal;
        session.ActiveBefore = QApplication::activeWindow();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == &modal || !w->isVisible() || !IsProgramWindow(w)) continue;
            AddDisabled(w, 1);
            session.Disabled.emplace_back(w);
        }
        FSessions.push_back(std::move(session));
        if (!modal.property(kWatched).toBool()) {
            modal.setProperty(kWatched, true);
            QObject::connect(&modal, &QObject::destroyed, this, [this](QObject* gone) { End(gone); });
        }
    }

    void End(const QObject* modal) {
        const auto it =
            std::find_if(FSessions.begin(), FSessions.end(), [&](const TSession& s) { return s.Key == modal; });
        if (it == FSessions.end()) return;
        const TSession session = std::move(*it);
        FSessions.erase(it);
        Release(session);
        // The window the session came from goes on, where no window manager
        // would give it the focus back.
        QWidget* before = session.ActiveBefore;
        if (before && before != modal && before->isVisible() && DisabledCount(before) == 0) before->activateWindow();
    }

    static void Release(const TSession& session) {
        for (const QPointer<QWidget>& w : session.Disabled)
            if (w) AddDisabled(w, -1);
    }

    // The latest modal window that disabled `window` comes up, as the
    // platform showed the user where the input went.
    void BringUpModalOf(QWidget* window) {
        for (auto it = FSessions.rbegin(); it != FSessions.rend(); ++it) {
            const bool disabledIt = std::any_of(it->Disabled.begin(), it->Disabled.end(),
                                                [&](const QPointer<QWidget>& w) { return w == window; });
            if (!disabledIt || !it->Modal || !it->Modal->isVisible()) continue;
            it->Modal->raise();
            it->Modal->activateWindow();
            return;
        }
    }

    std::vector<TSession> FSessions;
};

TModality*& Instance() {
    static TModality* instance = nullptr;
    return instance;
}

}  // namespace

void InstallWindowModality() {
    if (Instance()) return;
    Instance() = new TModality();
    Instance()->setParent(qApp);
    QObject::connect(Instance(), &QObject::destroyed, [] { Instance() = nullptr; });
    qApp->installEventFilter(Instance());
}

QWidget* ActiveModalWindow() { return Instance() ? Instance()->Active() : nullptr; }

bool IsDisabledByModal(const QWidget* window) { return window && DisabledCount(window) > 0; }

}  // namespace ui
