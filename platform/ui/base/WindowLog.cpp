/*
 * Builds a tab-separated text picture of the visible top-level windows and their controls, and
 * keeps it in a file. DescribeWindows sorts the windows by key, and DescribeWindow appends one
 * line per window, then lines for its children, grid cells and menu items, all formatted by Line
 * and OneLine. TWindowLog owns a QTimer that calls Refresh every kRefreshMs. Refresh rebuilds the
 * whole text, writes it through QSaveFile only when it differs from FLast, and updates FLast only
 * after a successful commit, so a failed write is tried again on the next tick.
 */
#include "platform/ui/base/WindowLog.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

namespace ui {

namespace {

// A grid lists at most this many rows: enough for what a screen shows.
constexpr int kMostGridRows = 200;
// Interval between two checks: about six or seven ticks a second, each of which walks every
// visible window.
constexpr int kRefreshMs = 150;

// Order matters: removing '\r' first turns "\r\n" into one break before breaks are escaped, and
// tabs become spaces so a text cannot add a field; "a\r\nb\tc" becomes "a\nb c" with a literal
// backslash-n.
QString OneLine(QString text) {
    text.replace(QLatin1Char('\r'), QString());
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return text;
}

// For a top left of (10,20) and a size of 300x200 this gives "10,20,300,200".
QString Bounds(const QPoint& topLeft, const QSize& size) {
    return QStringLiteral("%1,%2,%3,%4").arg(topLeft.x()).arg(topLeft.y()).arg(size.width()).arg(size.height());
}

// Seven tab-separated fields ending in a newline; only hint and text pass through OneLine here, so
// the other fields are written exactly as given.
QString Line(const QString& window, const QString& kind, const QString& name, const QString& bounds,
             const QString& hint, const QString& text, const QString& state) {
    return window + QLatin1Char('\t') + kind + QLatin1Char('\t') + name + QLatin1Char('\t') + bounds +
           QLatin1Char('\t') + OneLine(hint) + QLatin1Char('\t') + OneLine(text) + QLatin1Char('\t') + state +
           QLatin1Char('\n');
}

// Serves both as the first field of each line and as the sort key, so two unnamed, untitled
// windows of one class share a key.
QString WindowKey(const QWidget* window) {
    if (!window->objectName().isEmpty()) return window->objectName();
    if (!window->windowTitle().isEmpty()) return OneLine(window->windowTitle());
    return QString::fromLatin1(window->metaObject()->className());
}

// The inner parts of compound controls (a spin box's edit, a grid's
// viewport and headers, scroll bars) say nothing of their own.
bool IsInnerPart(const QWidget* widget) {
    if (qobject_cast<const QScrollBar*>(widget)) return true;
    // Walks up the ancestors, checking the nearest window itself and stopping there, so a widget
    // at any depth inside a spin box, combo box, item view or text edit counts as inner.
    for (const QObject* p = widget->parent(); p && p->isWidgetType(); p = p->parent()) {
        const auto* w = static_cast<const QWidget*>(p);
        if (qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
            qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTextEdit*>(w) ||
            qobject_cast<const QPlainTextEdit*>(w))
            return true;
        if (w->isWindow()) break;
    }
    return false;
}

// A checkable button gets "[x] " or "[ ] " before its text. Spin boxes are tested before line
// edits, and an item view reports its row count and current row, -1 when none is current.
QString TextOf(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        if (!button->isCheckable()) return button->text();
        return (button->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + button->text();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return spin->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        // A masked field's content never leaves the program.
        return edit->echoMode() == QLineEdit::Normal ? edit->text() : QString();
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return text->toPlainText();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return plain->toPlainText();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
        const int rows = view->model() ? view->model()->rowCount() : 0;
        const int current = view->currentIndex().isValid() ? view->currentIndex().row() : -1;
        return QStringLiteral("rows=%1 current=%2").arg(rows).arg(current);
    }
    return QString();
}

QString StateOf(const QWidget* widget) {
    QString state = widget->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled");
    if (widget->hasFocus()) state += QStringLiteral(" focus");
    return state;
}

// Lists the model's top-level rows only, at most kMostGridRows of them, but every column. A cell
// scrolled out of the viewport is still listed, with empty bounds.
void DescribeCells(const QString& window, const QAbstractItemView* view, QString& out) {
    const QAbstractItemModel* model = view->model();
    if (!model) return;
    const int rows = std::min(model->rowCount(), kMostGridRows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex index = model->index(r, c);
            // Only the part of a cell inside the view can be clicked.
            const QRect cell = view->visualRect(index).intersected(view->viewport()->rect());
            // The visible part is mapped from viewport coordinates to the screen.
            const QString bounds =
                cell.isEmpty() ? QString() : Bounds(view->viewport()->mapToGlobal(cell.topLeft()), cell.size());
            out += Line(window, QStringLiteral("cell"), QStringLiteral("%1,%2").arg(r).arg(c), bounds, QString(),
                        index.data(Qt::DisplayRole).toString(), QString());
        }
    }
}

// Separators and hidden actions are skipped, and '&' is removed from the text. The hint stays
// empty when the tool tip equals the shown text.
void DescribeMenu(const QString& window, const QMenu* menu, QString& out) {
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible()) continue;
        const QRect r = menu->actionGeometry(action);
        QString text = action->text();
        text.remove(QLatin1Char('&'));
        out += Line(window, QStringLiteral("item"), action->objectName(), Bounds(menu->mapToGlobal(r.topLeft()), r.size()),
                    action->toolTip() == text ? QString() : action->toolTip(), text,
                    action->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    }
}

// The window's own line adds " active" and " modal" to its state. Child windows are skipped here
// because each visible one is described as a top-level window. A control with no name, hint or
// text is left out, and a line edit without a tool tip uses its placeholder as the hint.
void DescribeWindow(const QWidget* window, QString& out) {
    const QString key = WindowKey(window);
    QString state = StateOf(window);
    if (window->isActiveWindow()) state += QStringLiteral(" active");
    if (window->isModal()) state += QStringLiteral(" modal");
    out += Line(key, QStringLiteral("window"), window->objectName(), Bounds(window->mapToGlobal(QPoint(0, 0)), window->size()),
                window->toolTip(), window->windowTitle(), state);
    if (const auto* menu = qobject_cast<const QMenu*>(window)) DescribeMenu(key, menu, out);
    const QList<QWidget*> children = window->findChildren<QWidget*>();
    for (const QWidget* w : children) {
        if (w->isWindow() || !w->isVisible() || IsInnerPart(w)) continue;
        const QString text = TextOf(w);
        QString hint = w->toolTip();
        if (const auto* edit = qobject_cast<const QLineEdit*>(w); edit && hint.isEmpty()) hint = edit->placeholderText();
        if (w->objectName().isEmpty() && hint.isEmpty() && text.isEmpty()) continue;
        out += Line(key, QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                    Bounds(w->mapToGlobal(QPoint(0, 0)), w->size()), hint, text, StateOf(w));
        if (const auto* view = qobject_cast<const QAbstractItemView*>(w)) DescribeCells(key, view, out);
    }
}

}  // namespace

// Hidden windows are dropped before sorting, so the output holds visible windows only. Windows
// with equal keys keep the order of topLevelWidgets.
QString DescribeWindows() {
    QList<QWidget*> windows = QApplication::topLevelWidgets();
    windows.erase(std::remove_if(windows.begin(), windows.end(), [](const QWidget* w) { return !w->isVisible(); }),
                  windows.end());
    // A stable order, so that the file changes only when a window does.
    std::stable_sort(windows.begin(), windows.end(),
                     [](const QWidget* a, const QWidget* b) { return WindowKey(a) < WindowKey(b); });
    QString out;
    for (const QWidget* window : windows) DescribeWindow(window, out);
    return out;
}

// The timer starts at once, but the first write comes only at its first timeout. The lambda's use
// of this is bounded by FTimer, which is destroyed with the object.
TWindowLog::TWindowLog(const QString& fileName) : FFileName(fileName), FTimer(std::make_unique<QTimer>()) {
    FTimer->setInterval(kRefreshMs);
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Refresh(); });
    FTimer->start();
}

TWindowLog::~TWindowLog() = default;

void TWindowLog::Refresh() {
    const QString now = DescribeWindows();
    if (now == FLast) return;
    QSaveFile file(FFileName);
    // An open failure leaves FLast as it was, so the next tick tries again.
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(now.toUtf8());
    // commit replaces the file whole; FLast follows only when it succeeds.
    if (file.commit()) FLast = now;
}

// An unset or empty variable gives no log; otherwise its value is the file's path.
std::unique_ptr<TWindowLog> TWindowLog::FromEnvironment() {
    const QString name = qEnvironmentVariable(kWindowLogVariable);
    if (name.isEmpty()) return nullptr;
    return std::make_unique<TWindowLog>(name);
}

}  // namespace ui
