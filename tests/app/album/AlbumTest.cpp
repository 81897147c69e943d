// The album window: the third album shows folder 2, a missing folder an
// empty show, two double clicks return from full screen.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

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

    EXPECT_FALSE(media.FS);
    media.AdvSmoothSlideShow1DblClick();
    EXPECT_TRUE(media.FS);
    media.AdvSmoothSlideShow1DblClick();
    EXPECT_FALSE(media.FS);
}

}  // namespace
