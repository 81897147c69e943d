// The album window: the third album shows folder 2, a missing folder an
// empty show, the picture fits the window's size, two double clicks return
// from full screen; a hidden album (it is made at the program's start)
// reads no picture until it shows; the slide show: the picture that comes
// next, thumbnails from the folder, a click on one, each transition from
// its first frame to its last (time stepped, never waited for).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cstdlib>
#include <memory>
#include <vector>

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
    const int small = media.AdvSmoothSlideShow1->PictureRect().width();
    EXPECT_GT(small, 150);
    media.resize(900, 700);
    QCoreApplication::processEvents();
    EXPECT_GT(media.AdvSmoothSlideShow1->PictureRect().width(), small + 300);
    media.resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(media.width(), 400);
    EXPECT_EQ(media.AdvSmoothSlideShow1->PictureRect().width(), small);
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
    EXPECT_TRUE(media.AdvSmoothSlideShow1->CurrentPixmap().isNull());
    EXPECT_TRUE(media.AdvSmoothSlideShow1->Thumbnails().isEmpty());
    media.resize(400, 300);
    media.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(media.AdvSmoothSlideShow1->CurrentPixmap().isNull());
    EXPECT_EQ(media.AdvSmoothSlideShow1->Thumbnails().size(), 2);
    EXPECT_EQ(media.Current(), 1);
    media.hide();
}

// An album of three plain pictures (red, green, blue) in folder 0, its
// window shown at a fixed size.
struct ShownAlbum {
    apptest::TSqliteProgramData data;
    apptest::TProgramFolder folder;
    std::unique_ptr<app::TfMedia> media;
    ui::TSmoothSlideShow* show = nullptr;

    ShownAlbum() {
        data.Exec("CREATE TABLE tbAlbum (AlbumID INTEGER, ATitle TEXT)");
        data.Insert("tbAlbum", {10, QString::fromUtf16(u"طبیعت")});
        const QString zero = QDir(folder.Path()).filePath("Files/Image/0");
        EXPECT_TRUE(QDir().mkpath(zero));
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
        for (int i = 0; i < 3; ++i) {
            QImage pic(160, 120, QImage::Format_RGB32);
            pic.fill(colours[i]);
            EXPECT_TRUE(pic.save(zero + QStringLiteral("/%1.png").arg(i)));
        }
        QFile notAPicture(zero + "/notes.txt");  // listed, read as nothing
        EXPECT_TRUE(notAPicture.open(QIODevice::WriteOnly));
        notAPicture.write("x");
        notAPicture.close();
        media = std::make_unique<app::TfMedia>(data);
        media->FormCreate();
        show = media->AdvSmoothSlideShow1;
        media->resize(500, 420);
        media->show();
        QCoreApplication::processEvents();
    }
    ~ShownAlbum() { media->hide(); }

    // The colour on screen at a point of the picture's place.
    QColor At(QPointF InPicture) {
        const QRect r = show->PictureRect();
        const QImage shot = show->grab().toImage();
        return shot.pixelColor(r.left() + static_cast<int>(InPicture.x() * r.width()),
                               r.top() + static_cast<int>(InPicture.y() * r.height()));
    }
};

bool Near(QColor Got, QColor Want) {
    return std::abs(Got.red() - Want.red()) < 40 && std::abs(Got.green() - Want.green()) < 40 &&
           std::abs(Got.blue() - Want.blue()) < 40;
}

TEST(AlbumTest, SlideShowTurnsEveryFiveSecondsAndClicksOnThumbnails) {
    ShownAlbum a;
    ASSERT_EQ(a.show->Items().size(), 4);
    EXPECT_EQ(a.show->Interval(), 5000);
    EXPECT_TRUE(a.show->Rotating());
    // one thumbnail for each file of the folder, the first at the right
    const QVector<QPixmap>& thumbs = a.show->Thumbnails();
    ASSERT_EQ(thumbs.size(), 4);
    EXPECT_EQ(thumbs[0].toImage().pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(thumbs[2].toImage().pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_TRUE(thumbs[3].isNull());  // the text file
    EXPECT_GT(a.show->ThumbnailRect(0).left(), a.show->ThumbnailRect(1).right());
    EXPECT_LE(a.show->ThumbnailRect(0).right(), a.show->width());
    EXPECT_GT(a.show->ThumbnailRect(0).top(), a.show->PictureRect().bottom());

    // what comes next and before, round the ends
    const std::vector<std::pair<bool, int>> steps = {{true, 1}, {true, 2}, {true, 3}, {true, 0}, {false, 3}, {false, 2}};
    for (const auto& [forward, want] : steps) {
        forward ? a.show->Next() : a.show->Previous();
        EXPECT_EQ(a.show->Current(), want);
        EXPECT_TRUE(a.show->InTransition());
        a.show->Step(a.show->TransitionTime());
        EXPECT_FALSE(a.show->InTransition());
    }

    // the arrows follow the reading direction: the left one goes forward
    for (const auto& [key, want] : std::vector<std::pair<int, int>>{{Qt::Key_Left, 3}, {Qt::Key_Right, 2}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(a.show, &press);
        EXPECT_EQ(a.show->Current(), want);
        a.show->Step(a.show->TransitionTime());
    }

    // a click on the second thumbnail shows the green picture
    const QPointF on = a.show->ThumbnailRect(1).center();
    QMouseEvent press(QEvent::MouseButtonPress, on, a.show->mapToGlobal(on), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(a.show, &press);
    EXPECT_EQ(a.show->Current(), 1);
    ASSERT_TRUE(a.show->InTransition());
    a.show->Step(a.show->TransitionTime() / 3);
    a.show->Step(a.show->TransitionTime());  // more than is left: it ends there
    EXPECT_FALSE(a.show->InTransition());
    EXPECT_EQ(a.show->Current(), 1);
    EXPECT_TRUE(Near(a.At({0.5, 0.5}), Qt::green));
    EXPECT_TRUE(Near(a.At({0.1, 0.1}), Qt::green));

    // another album empties the show and its strip
    a.media->RzComboBox1->addItem(QStringLiteral("x"), 99);
    a.media->RzComboBox1->setCurrentIndex(1);
    a.media->RzComboBox1Change();
    EXPECT_EQ(a.show->Current(), -1);
    EXPECT_FALSE(a.show->Rotating());
    EXPECT_TRUE(a.show->ThumbnailRect(0).isNull());
    EXPECT_TRUE(a.show->PictureRect().isNull());
}

TEST(AlbumTest, EachTransitionRunsFromTheOldPictureToTheNew) {
    ShownAlbum a;
    using A = ui::TSlideAnimation;
    // the seven animations in the window's order; the middle of the picture
    // halfway through (the rotation blends the two, the others show the
    // new picture there already)
    const std::vector<A> order = {A::Ellipse,        A::Rectangle,    A::Rotate,      A::Spin,
                                  A::HorizontalTear, A::VerticalTear, A::RotatingTear};
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    int from = 0;
    for (std::size_t k = 0; k < order.size() + 1; ++k) {
        const int to = (from + 1) % 3;  // the text file is never chosen here
        a.show->ShowItem(to);
        SCOPED_TRACE(testing::Message() << "transition " << k);
        ASSERT_TRUE(a.show->InTransition());
        EXPECT_EQ(a.show->Animation(), order[k % order.size()]);  // round again after the last
        EXPECT_TRUE(Near(a.At({0.2, 0.2}), colours[from]));
        a.show->Step(a.show->TransitionTime() / 2);
        const QColor middle = a.At({0.5, 0.5});
        if (a.show->Animation() == A::Rotate)
            EXPECT_FALSE(Near(middle, colours[from]) || Near(middle, colours[to]));
        else
            EXPECT_TRUE(Near(middle, colours[to]));
        a.show->Step(a.show->TransitionTime());
        EXPECT_FALSE(a.show->InTransition());
        EXPECT_EQ(a.show->Current(), to);
        for (QPointF p : {QPointF(0.02, 0.02), QPointF(0.5, 0.5), QPointF(0.97, 0.97)})
            EXPECT_TRUE(Near(a.At(p), colours[to]));
        from = to;
    }
}

TEST(AlbumTest, AHiddenShowTurnsWithoutATransition) {
    ShownAlbum a;
    a.media->hide();
    a.show->Next();
    EXPECT_EQ(a.show->Current(), 1);
    EXPECT_FALSE(a.show->InTransition());
    a.media->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Near(a.At({0.5, 0.5}), Qt::green));
}

}  // namespace
