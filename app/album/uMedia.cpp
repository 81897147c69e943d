#include "app/album/uMedia.h"

#include <QDir>
#include <QEvent>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/picker/CentreOnScreen.h"
#include "app/picker/ProgramData.h"
#include "platform/ui/base/Barrier.h"
#include "platform/ui/base/Paths.h"

namespace app {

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
    setWindowTitle(QStringLiteral("مدیا"));
    RzComboBox1 = new QComboBox(this);
    AdvSmoothSlideShow1 = new QLabel(this);
    AdvSmoothSlideShow1->setAlignment(Qt::AlignCenter);
    AdvSmoothSlideShow1->setMinimumSize(200, 150);
    // The picture is fitted to the show's size (ShowPicture), so its own
    // size must not hold the window at the size it had when it was shown.
    AdvSmoothSlideShow1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    AdvSmoothSlideShow1->setContentsMargins(10, 10, 10, 10);
    AdvSmoothSlideShow1->installEventFilter(this);
    auto* box = new QVBoxLayout(this);
    box->addWidget(RzComboBox1);
    box->addWidget(AdvSmoothSlideShow1, 1);
    connect(RzComboBox1, &QComboBox::activated, this, [this] { ui::Guarded([this] { RzComboBox1Change(); }); });
    FTimer.setInterval(5000);
    connect(&FTimer, &QTimer::timeout, this, [this] { ShowNext(); });
    resize(640, 480);
}

void TfMedia::FormCreate() {
    RzComboBox1->clear();
    for (const TQueryRow& r : FData.RunDefult(QStringLiteral("SELECT * From tbAlbum")))
        RzComboBox1->addItem(r.Str(QStringLiteral("ATitle")), r.Int(QStringLiteral("AlbumID")));
    RzComboBox1->setCurrentIndex(RzComboBox1->count() > 0 ? 0 : -1);
    RzComboBox1Change();
    FS = false;
}

void TfMedia::RzComboBox1Change() {
    FItems = RzComboBox1->currentIndex() < 0 ? QStringList() : AlbumPictures(RzComboBox1->currentIndex());
    FCurrent = FItems.isEmpty() ? -1 : 0;
    ShowPicture();
    if (FItems.size() > 1) FTimer.start();
    else FTimer.stop();
}

void TfMedia::ShowNext() {
    if (FItems.isEmpty()) return;
    FCurrent = (FCurrent + 1) % static_cast<int>(FItems.size());
    ShowPicture();
}

void TfMedia::ShowPicture() {
    // The window is made at the program's start and turns its pictures
    // while hidden too: a hidden one reads none (a picture costs the start
    // tens of milliseconds); showing it reads the current one.
    if (!isVisible()) {
        FPicture = QPixmap();
        AdvSmoothSlideShow1->clear();
        return;
    }
    FPicture = FCurrent < 0 ? QPixmap() : QPixmap(FItems[FCurrent]);
    FitPicture();
}

void TfMedia::FormShow() {
    if (!FS) CentreOnScreen(*this);
    ShowPicture();
}

void TfMedia::FitPicture() {
    AdvSmoothSlideShow1->setPixmap(FPicture.isNull() ? QPixmap()
                                                     : FPicture.scaled(AdvSmoothSlideShow1->contentsRect().size(),
                                                                       Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TfMedia::AdvSmoothSlideShow1DblClick() {
    FS = !FS;
    if (FS) showFullScreen();
    else showNormal();
}

bool TfMedia::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == AdvSmoothSlideShow1 && Event->type() == QEvent::MouseButtonDblClick) {
        AdvSmoothSlideShow1DblClick();
        return true;
    }
    // a larger window or full screen shows the picture larger, and back
    if (Watched == AdvSmoothSlideShow1 && Event->type() == QEvent::Resize) FitPicture();
    return ui::TForm::eventFilter(Watched, Event);
}

}  // namespace app
