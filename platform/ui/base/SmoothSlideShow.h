// The smooth slide-show control: image items shown one at a time, each
// replaced by the next after an interval with an animated transition, and
// a strip of thumbnails along the bottom that picks a picture on a click.
//
// Why it is shaped so: the window is made at the program's start and may
// never be opened, so a hidden control reads no picture file (neither the
// shown one nor the thumbnails) until it is first shown. A transition is a
// progress from 0 to 1 advanced by Step(milliseconds): the frame timer
// feeds it the time that really passed, a test feeds it whatever it likes,
// so nothing here waits on the wall clock to be tested.
//
// Promises: Current() is the picture the show ends on (during a
// transition, the incoming one); a transition always ends on it, whatever
// the steps; an empty show paints only its background.
#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <vector>

class QPainter;

namespace ui {

// The animations the control runs, in the order it takes them.
enum class TSlideAnimation { Ellipse, Rectangle, Rotate, Spin, HorizontalTear, VerticalTear, RotatingTear };

class TSmoothSlideShow : public QWidget {
public:
    explicit TSmoothSlideShow(QWidget* Parent = nullptr);

    // The image items: replaces them all, back to the first (none: -1).
    void SetItems(const QStringList& Files);
    const QStringList& Items() const { return FItems; }
    int Current() const { return FCurrent; }

    // Milliseconds between pictures (default 5000) and of a transition.
    void SetInterval(int Ms);
    int Interval() const { return FRotate.interval(); }
    void SetTransitionTime(int Ms);
    int TransitionTime() const { return FTransitionTime; }
    void SetAnimations(const std::vector<TSlideAnimation>& List);
    void SetMargin(int Pixels);

    // Shows the next, the previous or the given picture with the next
    // animation; the interval starts anew, as after a user's choice.
    void Next();
    void Previous();
    void ShowItem(int Index);

    // Advances a running transition by Ms milliseconds.
    void Step(int Ms);
    bool InTransition() const { return FFrom >= 0; }
    double Progress() const { return FProgress; }
    TSlideAnimation Animation() const { return FAnimation; }
    // Whether the interval runs (two pictures or more).
    bool Rotating() const { return FRotate.isActive(); }

    // Where the current picture stands (fitted into the picture area) and
    // where thumbnail i stands in the strip; empty when none.
    QRect PictureRect() const;
    QRect ThumbnailRect(int Index) const;
    // The pictures read so far (null until the control is shown).
    const QPixmap& CurrentPixmap() const { return FPictureTo; }
    const QVector<QPixmap>& Thumbnails() const { return FThumbs; }

    static constexpr int kStripHeight = 76;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void StartTransition(int To);
    void LoadPictures();  // the shown pictures and the thumbnails, when visible
    QRect PictureArea() const;
    QRect StripArea() const;
    QRect Fit(const QPixmap& Picture) const;
    void PaintTransition(QPainter& P);
    void PaintStrip(QPainter& P);
    void Frame();

    QStringList FItems;
    int FCurrent = -1;
    int FFrom = -1;  // the outgoing picture during a transition, else -1
    QString FLoadedFrom, FLoadedTo;
    QPixmap FPictureFrom, FPictureTo;
    QVector<QPixmap> FThumbs;
    double FProgress = 1;
    int FTransitionTime = 900;
    int FMargin = 10;
    std::vector<TSlideAnimation> FAnimations;
    std::size_t FNextAnimation = 0;
    TSlideAnimation FAnimation = TSlideAnimation::Ellipse;
    QTimer FRotate;
    QTimer FFrame;
    QElapsedTimer FFrameClock;
};

}  // namespace ui
