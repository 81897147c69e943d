/*
 * Fills the album window from the database and the album folders. FormCreate lists the rows of
 * tbAlbum in the combo box and loads the first album; each later choice reloads the slide show
 * from the folder numbered by the item's position in the list, not by its AlbumID. A double click
 * on the slide show reaches this window through its event filter, which flips FS and switches
 * between full screen and the normal window. FormShow centres the window only while FS is false,
 * so returning from full screen never moves it.
 */
#include "app/album/uMedia.h"

#include <QDir>
#include <QEvent>
#include <QVBoxLayout>

#include "app/picker/CentreOnScreen.h"
#include "app/picker/ProgramData.h"
#include "platform/ui/base/Barrier.h"
#include "platform/ui/base/Paths.h"

namespace app {

// Index 2, for example, reads Files\Image\2 under the program's folder; only plain files are
// taken, sorted by name, each as a full path.
QStringList AlbumPictures(int Index) {
    const QDir folder(ui::ProgramPath(QStringLiteral("Files\\Image\\") + QString::number(Index)));
    QStringList files;
    if (!folder.exists()) return files;
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) files << folder.filePath(name);
    return files;
}

TfMedia::TfMedia(TProgramData& Data, QWidget* Parent) : ui::TForm(Parent), FData(Data) {
    setWindowFlag(Qt::Window);
    setLayoutDirection(Qt::RightToLeft);
    SetCloseOnEscape(true);
    setWindowTitle(QStringLiteral("مدیا"));
    RzComboBox1 = new QComboBox(this);
    AdvSmoothSlideShow1 = new ui::TSmoothSlideShow(this);
    // The strip's height is added so that at least 150 pixels stay for the picture above the
    // thumbnails.
    AdvSmoothSlideShow1->setMinimumSize(200, 150 + ui::TSmoothSlideShow::kStripHeight);
    AdvSmoothSlideShow1->SetInterval(5000);
    AdvSmoothSlideShow1->SetMargin(10);
    AdvSmoothSlideShow1->SetAnimations({ui::TSlideAnimation::Ellipse, ui::TSlideAnimation::Rectangle,
                                        ui::TSlideAnimation::Rotate, ui::TSlideAnimation::Spin,
                                        ui::TSlideAnimation::HorizontalTear, ui::TSlideAnimation::VerticalTear,
                                        ui::TSlideAnimation::RotatingTear});
    // The filter lets this window see the slide show's double clicks (see eventFilter).
    AdvSmoothSlideShow1->installEventFilter(this);
    auto* box = new QVBoxLayout(this);
    box->addWidget(RzComboBox1);
    box->addWidget(AdvSmoothSlideShow1, 1);
    connect(RzComboBox1, &QComboBox::activated, this, [this] { ui::Guarded([this] { RzComboBox1Change(); }); });
    resize(640, 480);
}

void TfMedia::FormCreate() {
    RzComboBox1->clear();
    for (const TQueryRow& r : FData.RunDefult(QStringLiteral("SELECT * From tbAlbum")))
        RzComboBox1->addItem(r.Str(QStringLiteral("ATitle")), r.Int(QStringLiteral("AlbumID")));
    // With no albums the index is -1, so the show is given an empty list.
    RzComboBox1->setCurrentIndex(RzComboBox1->count() > 0 ? 0 : -1);
    // setCurrentIndex does not emit activated, so the handler is called directly to load the first
    // album.
    RzComboBox1Change();
    // Starting out of full screen lets the next FormShow centre the window.
    FS = false;
}

void TfMedia::RzComboBox1Change() {
    // The show reads its pictures only once it is on screen (the window is
    // made at the program's start, and a picture costs the start tens of
    // milliseconds).
    AdvSmoothSlideShow1->SetItems(RzComboBox1->currentIndex() < 0 ? QStringList()
                                                                  : AlbumPictures(RzComboBox1->currentIndex()));
}

void TfMedia::FormShow() {
    if (!FS) CentreOnScreen(*this);
}

void TfMedia::AdvSmoothSlideShow1DblClick() {
    FS = !FS;
    if (FS) showFullScreen();
    else showNormal();
}

bool TfMedia::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == AdvSmoothSlideShow1 && Event->type() == QEvent::MouseButtonDblClick) {
        AdvSmoothSlideShow1DblClick();
        // Returning true consumes the double click, so the slide show does not handle it as well.
        return true;
    }
    return ui::TForm::eventFilter(Watched, Event);
}

}  // namespace app
