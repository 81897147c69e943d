// The album window: the third album shows folder 2, a missing folder an
// empty show, the picture fits the window's size, two double clicks return
// from full screen; a hidden album (it is made at the program's start)
// reads no picture until it shows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>

#include "app/album/uMedia.h"
#include "tests/app/support/ProgramFolder.h"
#include "tests/app/support/SqliteProgramData.h"

namespace {

TEST(AlbumTest, ThirdAlbumShowsFolderTwoAndAMissingFolderNothing) {
    apptest::TSqliteProgramData data;
    data.Exec("CREATE TABLE tbAlbum (AlbumID INTEGER, ATitle TEXT)");
    data.Insert("tbAlbum", {10, QString::fromUtf16(u"طبیعت")});
    data.Insert("tbAlbum", {20, QString::fromUtf16(u"اصفهان")});
    data.Insert("tbAlbum", {30, QString::fromUtf16(u"شیراز")});
    data.Insert("tbAlbum", {40, QString::fromUtf16(u"خالی")});
    apptest::TProgramFolder folder;
    const QString two = QDir(folder.Path()).filePath("Files/Image/2");
    ASSERT_TRUE(QDir().mkpath(two));
    QImage pic(40, 30, QImage::Format_RGB32);
    pic.fill(Qt::red);
    ASSERT_TRUE(pic.save(two + "/b.png"));
    ASSERT_TRUE(pic.save(two + "/a.jpg"));

    app::TfMedia media(data);
    media.FormCreate();
    ASSERT_EQ(media.RzComboBox1->count(), 4);
    EXPECT_TRUE(media.Items().isEmpty());  // folder 0 missing
    EXPECT_EQ(media.Current(), -1);
    media.RzComboBox1->setCurrentIndex(2);
    media.RzComboBox1Change();
    ASSERT_EQ(media.Items().size(), 2);
    EXPECT_TRUE(media.Items()[0].endsWith("Files/Image/2/a.jpg"));
    media.ShowNext();
    EXPECT_EQ(media.Current(), 1);
    media.ShowNext();
    EXPECT_EQ(media.Current(), 0);
    media.RzComboBox1->setCurrentIndex(3);
    media.RzComboBox1Change();
    EXPECT_TRUE(media.Items().isEmpty());

    // The picture fits the show as the window grows and shrinks again.
    media.RzComboBox1->setCurrentIndex(2);
    media.RzComboBox1Change();
    media.resize(400, 300);
    media.show();
    QCoreApplication::processEvents();
    const int small = media.AdvSmoothSlideShow1->pixmap().width();
    EXPECT_GT(small, 200);
    media.resize(900, 700);
    QCoreApplication::processEvents();
    EXPECT_GT(media.AdvSmoothSlideShow1->pixmap().width(), small + 300);
    media.resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(media.width(), 400);
    EXPECT_EQ(media.AdvSmoothSlideShow1->pixmap().width(), small);
    media.hide();

    // double clicks on the show, as the user makes them
    auto doubleClick = [&] {
        const QPointF at = media.AdvSmoothSlideShow1->rect().center();
        QMouseEvent e(QEvent::MouseButtonDblClick, at, media.AdvSmoothSlideShow1->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(media.AdvSmoothSlideShow1, &e);
    };
    EXPECT_FALSE(media.FS);
    doubleClick();
    EXPECT_TRUE(media.FS);
    EXPECT_TRUE(media.windowState() & Qt::WindowFullScreen);
    doubleClick();
    EXPECT_FALSE(media.FS);
    EXPECT_FALSE(media.windowState() & Qt::WindowFullScreen);
}

TEST(AlbumTest, AHiddenAlbumReadsNoPictureUntilItShows) {
    apptest::TSqliteProgramData data;
    data.Exec("CREATE TABLE tbAlbum (AlbumID INTEGER, ATitle TEXT)");
    data.Insert("tbAlbum", {10, QString::fromUtf16(u"طبیعت")});
    apptest::TProgramFolder folder;
    const QString zero = QDir(folder.Path()).filePath("Files/Image/0");
    ASSERT_TRUE(QDir().mkpath(zero));
    QImage pic(40, 30, QImage::Format_RGB32);
    pic.fill(Qt::red);
    ASSERT_TRUE(pic.save(zero + "/a.png"));
    ASSERT_TRUE(pic.save(zero + "/b.png"));

    app::TfMedia media(data);
    media.FormCreate();
    media.ShowNext();
    ASSERT_EQ(media.Items().size(), 2);
    EXPECT_EQ(media.Current(), 1);
    EXPECT_TRUE(media.AdvSmoothSlideShow1->pixmap().isNull());
    media.resize(400, 300);
    media.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(media.AdvSmoothSlideShow1->pixmap().isNull());
    EXPECT_EQ(media.Current(), 1);
    media.hide();
}

}  // namespace
