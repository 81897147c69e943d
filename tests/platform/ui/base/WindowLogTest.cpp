/*
 * Checks that ui::DescribeWindows writes one tab-separated line per visible window, control and
 * grid cell, and that a TWindowLog writes that text to its file. The Window fixture builds a shown
 * form holding a named label with a line break, a hinted button, a masked edit, a hidden label and
 * a grid over a 2 by 2 model. The tests pick lines out of the description by prefix with LinesOf.
 * A line starts with the form's object name, then a kind (window, the widget's class name, or
 * cell), then a name or cell position.
 */
#include "platform/ui/base/WindowLog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QWidget>

#include "tests/platform/ui/base/SavedVariable.h"

namespace {

// A small window: a named label with a line break, a hinted button, a
// masked edit, a hidden label and a grid of two rows.
struct Window {
    QWidget Form;
    // Two rows by two columns, with only two items set; the description still gives a line for
    // each of the four cells.
    QStandardItemModel Model{2, 2};
    Window() {
        Form.setObjectName(QStringLiteral("fTest"));
        Form.setWindowTitle(QStringLiteral("تقویم"));
        // Child geometries are relative to the form, so the test compares against positions mapped
        // to global coordinates.
        Form.setGeometry(10, 20, 300, 200);
        // The text holds a real newline, which the description must write as a backslash and n so
        // the label stays on one line.
        auto* label = new QLabel(QStringLiteral("اول\nدوم"), &Form);
        label->setObjectName(QStringLiteral("DayLabel"));
        label->setGeometry(5, 6, 50, 20);
        // The button has no object name, so its line has an empty name field:
        // "fTest\tQPushButton\t\t".
        auto* button = new QPushButton(&Form);
        button->setToolTip(QStringLiteral("بستن"));
        button->setGeometry(60, 6, 20, 20);
        auto* password = new QLineEdit(QStringLiteral("secret"), &Form);
        password->setObjectName(QStringLiteral("Pass"));
        // Password echo mode: the edit's text must not appear anywhere in the description.
        password->setEchoMode(QLineEdit::Password);
        password->setGeometry(90, 6, 50, 20);
        auto* hidden = new QLabel(QStringLiteral("unseen"), &Form);
        // Hidden before the form is shown, so it stays hidden and its text must be absent.
        hidden->hide();
        auto* grid = new QTableView(&Form);
        grid->setObjectName(QStringLiteral("Grid"));
        grid->setGeometry(5, 40, 280, 150);
        Model.setItem(0, 0, new QStandardItem(QStringLiteral("علی")));
        Model.setItem(1, 1, new QStandardItem(QStringLiteral("09121234567")));
        grid->setModel(&Model);
        // The form must be shown: once it is hidden, nothing of it appears in the description.
        Form.show();
    }
};

// Returns every line of text that begins with start; the callers' prefixes end in a tab, so
// "fTest\tcell\t0,0\t" cannot match another cell.
QStringList LinesOf(const QString& text, const QString& start) {
    QStringList found;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.startsWith(start)) found << line;
    return found;
}

TEST(WindowLog, DescribesWhatAVisibleWindowShowsAndNothingElse) {
    Window w;
    const QString text = ui::DescribeWindows();
    // The label's expected geometry is global: for a form origin of (x, y), the line reads
    // "x+5,y+6,50,20".
    const QPoint origin = w.Form.mapToGlobal(QPoint(0, 0));

    ASSERT_EQ(LinesOf(text, QStringLiteral("fTest\twindow\t")).size(), 1) << text.toStdString();
    EXPECT_TRUE(LinesOf(text, QStringLiteral("fTest\twindow\t"))[0].contains(QStringLiteral("\tتقویم\t")));
    const QStringList label = LinesOf(text, QStringLiteral("fTest\tQLabel\tDayLabel\t"));
    ASSERT_EQ(label.size(), 1);
    EXPECT_EQ(label[0], QStringLiteral("fTest\tQLabel\tDayLabel\t%1,%2,50,20\t\tاول\\nدوم\tenabled")
                            .arg(origin.x() + 5)
                            .arg(origin.y() + 6));
    EXPECT_EQ(LinesOf(text, QStringLiteral("fTest\tQPushButton\t\t")).size(), 1);
    EXPECT_TRUE(LinesOf(text, QStringLiteral("fTest\tQPushButton\t\t"))[0].contains(QStringLiteral("\tبستن\t")));
    // A masked field's text and a hidden control never show.
    EXPECT_EQ(LinesOf(text, QStringLiteral("fTest\tQLineEdit\tPass\t")).size(), 1);
    EXPECT_FALSE(text.contains(QStringLiteral("secret")));
    EXPECT_FALSE(text.contains(QStringLiteral("unseen")));
    // The grid says how many rows it has, then each cell.
    EXPECT_TRUE(text.contains(QStringLiteral("fTest\tQTableView\tGrid\t")));
    // Two model rows, and -1 because no current index was ever set on the view.
    EXPECT_TRUE(text.contains(QStringLiteral("rows=2 current=-1")));
    EXPECT_EQ(LinesOf(text, QStringLiteral("fTest\tcell\t")).size(), 4);
    EXPECT_TRUE(LinesOf(text, QStringLiteral("fTest\tcell\t0,0\t"))[0].contains(QStringLiteral("\tعلی\t")));
    EXPECT_TRUE(LinesOf(text, QStringLiteral("fTest\tcell\t1,1\t"))[0].contains(QStringLiteral("\t09121234567\t")));

    w.Form.hide();
    // A hidden top-level form drops out along with all of its children.
    EXPECT_FALSE(ui::DescribeWindows().contains(QStringLiteral("fTest")));
}

TEST(WindowLog, WritesTheFileWholeWhenTheWindowsChange) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("windows.log"));
    Window w;
    ui::TWindowLog log(name);
    log.Refresh();
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole file must equal a fresh description, so the log writes nothing else.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), ui::DescribeWindows());
    file.close();

    // After a label change, a second Refresh must rewrite the file with the new text.
    w.Form.findChild<QLabel*>(QStringLiteral("DayLabel"))->setText(QStringLiteral("سوم"));
    log.Refresh();
    // Reopening reads from the start, so this checks what the second Refresh left in the file.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("\tسوم\t")));
}

TEST(WindowLog, IsOnlyMadeWhenTheSettingNamesAFile) {
    const uitest::SavedVariable setting(ui::kWindowLogVariable);
    qunsetenv(ui::kWindowLogVariable);
    // With the variable unset, FromEnvironment gives null rather than a log.
    EXPECT_EQ(ui::TWindowLog::FromEnvironment(), nullptr);
}

}  // namespace
