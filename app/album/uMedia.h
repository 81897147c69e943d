// The album window TfMedia (uMedia, caption "مدیا"): the albums of tbAlbum
// in a list, the pictures of the chosen album's folder ("Files\Image\" and
// the album's position in the list, from 0) rotating every 5 seconds in
// the smooth slide show (its transitions, its thumbnails strip); a double
// click switches between the window and full screen.
#pragma once

#include <QComboBox>
#include <QStringList>

#include "platform/ui/base/Forms.h"
#include "platform/ui/base/SmoothSlideShow.h"

namespace app {

class TProgramData;

// The picture files of album folder Index, sorted by name; none for a
// missing or empty folder.
QStringList AlbumPictures(int Index);

class TfMedia : public ui::TForm {
public:
    explicit TfMedia(TProgramData& Data, QWidget* Parent = nullptr);

    QComboBox* RzComboBox1;
    ui::TSmoothSlideShow* AdvSmoothSlideShow1;
    bool FS = false;

    void FormCreate() override;
    void FormShow() override;
    void RzComboBox1Change();
    void AdvSmoothSlideShow1DblClick();
    const QStringList& Items() const { return AdvSmoothSlideShow1->Items(); }
    int Current() const { return AdvSmoothSlideShow1->Current(); }
    void ShowNext() { AdvSmoothSlideShow1->Next(); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TProgramData& FData;
};

}  // namespace app
