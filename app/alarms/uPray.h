// The call-to-prayer window: a small shaped window, always on top, at the
// bottom-right corner of the desktop's work area, that shows a reminder
// before a call or the call itself (with its audio). One instance, created
// at start and hidden; the alarms rewrite its labels and show it. It is cut
// to its card when first shown.
#pragma once

#include <QLabel>

#include "platform/ui/base/Audio.h"
#include "platform/ui/base/ShapedForm.h"

namespace app {

class TfPray : public ui::TShapedForm {
public:
    explicit TfPray(QWidget* parent = nullptr);

    QLabel* AzanLabel = nullptr;
    QLabel* CityLabel = nullptr;
    QLabel* Image1 = nullptr;  // close ("بستن")
    ui::TMediaPlayer MediaPlayer1;
    // True while the window shows a call, whose audio stops when it closes.
    bool AzanState = false;

    // The picture the window is cut to: a rounded card of the client size.
    static QImage ShapeImage();

    // Where the window stands: the bottom-right corner of the work area.
    static QPoint CornerPosition(const QRect& WorkArea, const QSize& Size);

protected:
    void FormFirstShow() override;
    void FormActivate() override;
    void FormShow() override;
    void FormClose(ui::TCloseAction& Action) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void PlaceAtCorner();
};

// The one instance, made by the start-up.
extern TfPray* fPray;

}  // namespace app
