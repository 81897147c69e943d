// The album window TfMedia (uMedia, caption "مدیا"): the albums of tbAlbum
// in a list, the pictures of the chosen album's folder ("Files\Image\" and
// the album's position in the list, from 0) rotating every 5 seconds; a
// double click switches between the window and full screen.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QStringList>
#include <QTimer>

#include "platform/ui/base/Forms.h"

namespace app {

class TProgramData;

// The picture files of album folder Index, sorted by name; none for a
// missing or empty folder.
QStringList AlbumPictures(int Index);

class TfMedia : public ui::TForm {
public:
    explicit TfMedia(TProgramData& Data, QWidget* Parent = nullptr);

    QComboBox* RzComboBox1;
    QLabel* AdvSmoothSlideShow1;
    bool FS = false;

    void FormCreate() override;
    void FormShow() override;
    void RzComboBox1Change();
    void AdvSmoothSlideShow1DblClick();
    const QStringList& Items() const { return FItems; }
    int Current() const { return FCurrent; }
    void ShowNext();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ShowPicture();  // loads the current picture and fits it
    void FitPicture();   // fits the loaded picture to the show's size
    TProgramData& FData;
    QPixmap FPicture;
    QStringList FItems;
    int FCurrent = -1;
    QTimer FTimer;
};

}  // namespace app
