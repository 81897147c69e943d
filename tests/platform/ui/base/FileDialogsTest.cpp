#include "platform/ui/base/FileDialogs.h"

#include <gtest/gtest.h>

#include <utility>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>

#include "tests/platform/ui/base/EventLoopSupport.h"
#include "tests/platform/ui/base/SavedVariable.h"

namespace {

// A dialog as the program's windows make one (no folder given), shown.
class ShownFileDialog {
public:
    ShownFileDialog() {
        Dialog.setOption(QFileDialog::DontUseNativeDialog);
        Dialog.setLayoutDirection(Qt::RightToLeft);
        Dialog.show();
    }
    ~ShownFileDialog() { Dialog.hide(); }
    QFileDialog Dialog;
};

// A dialog opens in the user's home folder (never the working folder),
// then in the folder of the file last chosen; the folder and name boxes
// run left to right in the right-to-left dialog; the file list's texts
// are isolated in their own direction, and the chosen path comes back
// without any mark.
TEST(FileDialogs, OpenAtHomeThenWhereTheUserLastChoseAndKeepPathsLeftToRight) {
    uitest::SavedVariable home("HOME");
    QTemporaryDir root;
    const QString sara = QDir(root.path()).filePath(QStringLiteral("sara"));
    const QString music = sara + QStringLiteral("/موسیقی");
    QDir().mkpath(music);
    QFile(music + QStringLiteral("/azan.mp3")).open(QIODevice::WriteOnly);
    qputenv("HOME", sara.toUtf8());
    ASSERT_NE(QDir::currentPath(), sara);

    ui::TFileDialogs dialogs;
    {
        ShownFileDialog first;
        EXPECT_EQ(QDir(first.Dialog.directory()).canonicalPath(), QDir(sara).canonicalPath());
        for (const char* name : {"lookInCombo", "fileNameEdit"}) {
            QWidget* w = first.Dialog.findChild<QWidget*>(QLatin1String(name));
            ASSERT_NE(w, nullptr) << name;
            EXPECT_EQ(w->layoutDirection(), Qt::LeftToRight) << name;
        }
        first.Dialog.setDirectory(music);
        ASSERT_NE(first.Dialog.proxyModel(), nullptr);
        auto* view = first.Dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(ui_test::RunUntil([&] { return view->model()->rowCount(view->rootIndex()) == 1; }, 10000));
        EXPECT_EQ(view->model()->index(0, 0, view->rootIndex()).data().toString(),
                  QString(QChar(0x2068)) + QStringLiteral("azan.mp3") + QChar(0x2069));
        // The user clicks the file in the list, then accepts.
        view->setCurrentIndex(view->model()->index(0, 0, view->rootIndex()));
        QMetaObject::invokeMethod(&first.Dialog, "accept");
        ASSERT_EQ(first.Dialog.selectedFiles().size(), 1);
        EXPECT_EQ(first.Dialog.selectedFiles()[0], music + QStringLiteral("/azan.mp3"));
    }
    EXPECT_EQ(dialogs.StartFolder(), music);
    {
        ShownFileDialog second;
        EXPECT_EQ(second.Dialog.directory().absolutePath(), music);
    }
    // A folder that went away is not offered again.
    QDir(music).removeRecursively();
    EXPECT_EQ(dialogs.StartFolder(), QDir::homePath());
    EXPECT_EQ(ui::IsolatedText(QString()), QString());
}

// The file list's size, type and date columns, which the toolkit fills in
// the machine's locale (English units and words, Gregorian dates): a size
// is written in Persian digits and units, a folder and a file are named in
// Persian, and a file's time is written as the program tells it (its solar
// date) with Persian digits, each isolated in its own direction.
TEST(FileDialogs, TheFileListNamesTypesInPersianAndDatesAsTheProgramWritesThem) {
    uitest::SavedVariable home("HOME");
    QTemporaryDir root;
    const QString sara = QDir(root.path()).filePath(QStringLiteral("sara"));
    QDir().mkpath(sara + QStringLiteral("/music"));
    QFile file(sara + QStringLiteral("/azan.MP3"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(1536, 'x')), 1536);
    file.flush();
    const QDateTime modified(QDate(2026, 12, 15), QTime(8, 26));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    QFile(sara + QStringLiteral("/notes")).open(QIODevice::WriteOnly);
    qputenv("HOME", sara.toUtf8());

    ui::TFileDialogs dialogs;
    dialogs.SetDateText(
        [](const QDateTime& Time) { return QStringLiteral("روز ") + Time.toString(QStringLiteral("yyyy/MM/dd hh:mm")); });
    ShownFileDialog shown;
    auto* view = shown.Dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    ASSERT_NE(view, nullptr);
    QAbstractItemModel* list = view->model();
    ASSERT_TRUE(ui_test::RunUntil([&] { return list->rowCount(view->rootIndex()) == 3; }, 10000));
    const auto isolated = [](const QString& Text) { return QString(QChar(0x2068)) + Text + QChar(0x2069); };
    const auto rowOf = [&](const QString& Name) {
        for (int i = 0; i < list->rowCount(view->rootIndex()); ++i)
            if (list->index(i, 0, view->rootIndex()).data().toString() == isolated(Name))
                return list->index(i, 0, view->rootIndex());
        return QModelIndex();
    };
    const struct {
        QString Name, Size, Type;
    } rows[] = {{QStringLiteral("music"), QString(), QStringLiteral("پوشه")},
                {QStringLiteral("azan.MP3"), isolated(QStringLiteral("۱٫۵ کیلوبایت")), QStringLiteral("پرونده MP3")},
                {QStringLiteral("notes"), isolated(QStringLiteral("۰ بایت")), QStringLiteral("پرونده")}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name.toStdString());
        const QModelIndex at = rowOf(row.Name);
        ASSERT_TRUE(at.isValid());
        EXPECT_EQ(at.siblingAtColumn(1).data().toString(), row.Size);
        EXPECT_EQ(at.siblingAtColumn(2).data().toString(), isolated(row.Type));
    }
    const QString date = rowOf(QStringLiteral("azan.MP3")).siblingAtColumn(3).data().toString();
    EXPECT_EQ(date, isolated(QStringLiteral("روز ۲۰۲۶/۱۲/۱۵ ۰۸:۲۶")));
    // The list in detail shows whole types and dates, none cut in the middle.
    shown.Dialog.setViewMode(QFileDialog::Detail);
    auto* details = shown.Dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(details, nullptr);
    const QString type = rowOf(QStringLiteral("azan.MP3")).siblingAtColumn(2).data().toString();
    EXPECT_TRUE(ui_test::RunUntil(
        [&] { return details->header()->sectionSize(2) > details->fontMetrics().horizontalAdvance(type); }, 10000));
    EXPECT_GT(details->header()->sectionSize(3), details->fontMetrics().horizontalAdvance(date));
}

// The folder box of a dialog in the right-to-left program draws its path
// exactly as a left-to-right program draws it ("/home/sara", not
// "home/sara/"), whatever the folder's names.
TEST(FileDialogs, TheFolderBoxDrawsItsPathAsALeftToRightProgramDoes) {
    uitest::SavedVariable home("HOME");
    QTemporaryDir root;
    const QString music = QDir(root.path()).filePath(QStringLiteral("sara/موسیقی/"));
    QDir().mkpath(music);
    qputenv("HOME", QDir(root.path()).filePath(QStringLiteral("sara")).toUtf8());
    ui::TFileDialogs dialogs;
    ShownFileDialog shown;
    auto* folderBox = shown.Dialog.findChild<QComboBox*>(QStringLiteral("lookInCombo"));
    ASSERT_NE(folderBox, nullptr);
    struct Direction {
        Qt::LayoutDirection Was = QGuiApplication::layoutDirection();
        ~Direction() { QGuiApplication::setLayoutDirection(Was); }
    } restore;
    for (const QString& folder : {QDir(root.path()).filePath(QStringLiteral("sara")), music}) {
        shown.Dialog.setDirectory(folder);
        ui_test::RunUntil([] { return false; }, 50);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        const QImage leftToRight = folderBox->grab().toImage();
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        const QImage rightToLeft = folderBox->grab().toImage();
        EXPECT_EQ(leftToRight, rightToLeft) << folder.toStdString();
    }
}

}  // namespace
