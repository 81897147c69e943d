/*
 * Drives a slide show from two timers. FRotate calls Next after each interval, and FFrame calls
 * Frame about every 16 ms, passing the measured elapsed time to Step until FProgress reaches 1.
 * ShowItem and StartTransition move FCurrent and keep the outgoing index in FFrom; the outgoing
 * pixmap is taken from FPictureTo before LoadPictures reads the incoming one. Pictures are read
 * only while the control is visible, and FLoadedFrom and FLoadedTo remember which file each pixmap
 * came from so repaints do not reread it. Painting layers the background, then the transition
 * clipped to the picture area, then the thumbnail strip.
 */
#include "platform/ui/base/SmoothSlideShow.h"

#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace ui {

namespace {

constexpr int kThumbWidth = 72;
constexpr int kThumbHeight = 56;
constexpr int kThumbGap = 6;
// 72 + 6 = 78 pixels from the start of one thumbnail to the start of the next.
constexpr int kThumbStep = kThumbWidth + kThumbGap;
const QColor kShowBack(32, 32, 36);
const QColor kStripBack(20, 20, 24);

// Reads a picture no larger than Box (a full photo is scaled down while it
// is decoded); a file that is no picture gives a null pixmap.
QPixmap ReadPicture(const QString& File, QSize Box) {
    // Auto-transform applies the orientation stored in the file, so the decoded pixels come out
    // upright.
    QImageReader reader(File);
    reader.setAutoTransform(true);
    // The size comes from the file's header without decoding; when it is unknown (invalid), the
    // picture is decoded at full size. For example, a 4000x3000 photo read into a 1920x1080 box is
    // decoded at 1440x1080.
    QSize size = reader.size();
    if (size.isValid() && (size.width() > Box.width() || size.height() > Box.height())) {
        size.scale(Box, Qt::KeepAspectRatio);
        reader.setScaledSize(size);
    }
    // A file that cannot be read gives a null image, and so a null pixmap.
    return QPixmap::fromImage(reader.read());
}

// Slow at both ends, as a smooth show moves.
double Ease(double T) { return T * T * (3 - 2 * T); }

}  // namespace

// Strong focus lets the arrow keys reach keyPressEvent. The paint can be opaque because paintEvent
// fills the whole rect first. The default list takes every animation in the enum's order, and 16
// ms frames are about 60 per second.
TSmoothSlideShow::TSmoothSlideShow(QWidget* Parent) : QWidget(Parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetAnimations({TSlideAnimation::Ellipse, TSlideAnimation::Rectangle, TSlideAnimation::Rotate,
                   TSlideAnimation::Spin, TSlideAnimation::HorizontalTear, TSlideAnimation::VerticalTear,
                   TSlideAnimation::RotatingTear});
    FRotate.setInterval(5000);
    connect(&FRotate, &QTimer::timeout, this, [this] { Next(); });
    FFrame.setInterval(16);
    connect(&FFrame, &QTimer::timeout, this, [this] { Frame(); });
}

// New items make every cached pixmap and thumbnail stale, so any running transition is dropped and
// all of them are cleared. Rotation runs only with two or more items.
void TSmoothSlideShow::SetItems(const QStringList& Files) {
    FItems = Files;
    FCurrent = FItems.isEmpty() ? -1 : 0;
    FFrom = -1;
    FProgress = 1;
    FFrame.stop();
    FLoadedFrom.clear();
    FLoadedTo.clear();
    FPictureFrom = FPictureTo = QPixmap();
    FThumbs.clear();
    if (FItems.size() > 1) FRotate.start();
    else FRotate.stop();
    LoadPictures();
    update();
}

void TSmoothSlideShow::SetInterval(int Ms) {
    assert(Ms > 0);
    FRotate.setInterval(Ms);
}

void TSmoothSlideShow::SetTransitionTime(int Ms) {
    assert(Ms > 0);
    FTransitionTime = Ms;
}

void TSmoothSlideShow::SetAnimations(const std::vector<TSlideAnimation>& List) {
    assert(!List.empty());
    FAnimations = List;
    // The next transition starts again from the list's first animation.
    FNextAnimation = 0;
}

void TSmoothSlideShow::SetMargin(int Pixels) {
    assert(Pixels >= 0);
    FMargin = Pixels;
    update();
}

void TSmoothSlideShow::Next() {
    if (FItems.isEmpty()) return;
    // Wraps at the end: with 3 items, current 2 gives (2 + 1) % 3 = 0.
    ShowItem((FCurrent + 1) % static_cast<int>(FItems.size()));
}

void TSmoothSlideShow::Previous() {
    if (FItems.isEmpty()) return;
    const int n = static_cast<int>(FItems.size());
    // Adding n keeps the left operand non-negative: current 0 of 3 gives (0 + 3 - 1) % 3 = 2, the
    // last item.
    ShowItem((FCurrent + n - 1) % n);
}

void TSmoothSlideShow::ShowItem(int Index) {
    if (Index < 0 || Index >= FItems.size()) return;
    // The timer restarts even when Index is already current, so clicking the shown thumbnail still
    // delays the next turn.
    if (FItems.size() > 1) FRotate.start();  // a choice gets its full interval
    if (Index == FCurrent) return;
    StartTransition(Index);
}

void TSmoothSlideShow::StartTransition(int To) {
    FFrom = FCurrent;
    FCurrent = To;
    // A hidden show has nothing to animate: it just turns.
    if (!isVisible() || FFrom < 0) {
        // This path is also taken when there was no current picture; resetting FFrom keeps
        // InTransition false.
        FFrom = -1;
        FProgress = 1;
        FFrame.stop();
        LoadPictures();
        update();
        return;
    }
    // Animations are taken in turn: with seven in the list, the eighth transition uses the first
    // again.
    FAnimation = FAnimations[FNextAnimation];
    FNextAnimation = (FNextAnimation + 1) % FAnimations.size();
    FProgress = 0;
    // the picture on screen leaves, whatever transition was running
    FPictureFrom = FPictureTo;
    // LoadPictures then sees that the new current file differs from FLoadedTo and reads it. A file
    // listed twice keeps its pixmap without being reread.
    FLoadedFrom = FLoadedTo;
    LoadPictures();
    // The clock starts here so the first Frame measures from the transition's start.
    FFrameClock.start();
    FFrame.start();
    update();
}

void TSmoothSlideShow::Step(int Ms) {
    if (!InTransition()) return;
    // With 900 ms and 16 ms steps, each step adds about 0.0178; the 57th step (912 ms) is clamped
    // to 1. A negative Ms counts as 0, and a step of 900 or more ends the transition at once.
    FProgress = std::min(1.0, FProgress + std::max(0, Ms) / static_cast<double>(FTransitionTime));
    if (FProgress >= 1) {
        FFrom = -1;
        FPictureFrom = QPixmap();
        FLoadedFrom.clear();
        FFrame.stop();
    }
    update();
}

// restart returns the milliseconds since the last start, so late timer ticks still advance the
// transition by the real time that passed.
void TSmoothSlideShow::Frame() { Step(static_cast<int>(FFrameClock.restart())); }

void TSmoothSlideShow::LoadPictures() {
    // Nothing is read while hidden; showEvent and paintEvent call again once the control can be
    // seen.
    if (!isVisible()) return;
    // Pictures are read no larger than the screen, or 1920x1080 when the widget has no screen.
    const QSize box = screen() ? screen()->size() : QSize(1920, 1080);
    const QString to = FCurrent < 0 ? QString() : FItems[FCurrent];
    if (to != FLoadedTo) {
        FPictureTo = to.isEmpty() ? QPixmap() : ReadPicture(to, box);
        FLoadedTo = to;
    }
    // The thumbnails are read all at once on the first visible call after SetItems cleared them.
    // An unreadable file leaves a null entry, so indices keep matching FItems.
    if (FThumbs.size() != FItems.size()) {
        FThumbs.clear();
        for (const QString& file : FItems) FThumbs << ReadPicture(file, QSize(kThumbWidth, kThumbHeight));
    }
}

void TSmoothSlideShow::showEvent(QShowEvent*) { LoadPictures(); }

QRect TSmoothSlideShow::StripArea() const {
    if (FItems.isEmpty()) return {};
    return QRect(0, height() - kStripHeight, width(), kStripHeight);
}

QRect TSmoothSlideShow::PictureArea() const {
    QRect area = rect();
    // For an 800x600 widget, the bottom 599 becomes 523, and a 10 px margin leaves (10,10) to
    // (789,513): 780x504.
    if (!FItems.isEmpty()) area.setBottom(area.bottom() - kStripHeight);
    return area.adjusted(FMargin, FMargin, -FMargin, -FMargin);
}

QRect TSmoothSlideShow::Fit(const QPixmap& Picture) const {
    const QRect area = PictureArea();
    if (Picture.isNull() || area.isEmpty()) return {};
    // A 4000x3000 picture in that 780x504 area becomes 672x504, centred.
    const QSize size = Picture.size().scaled(area.size(), Qt::KeepAspectRatio);
    QRect at(QPoint(0, 0), size);
    at.moveCenter(area.center());
    return at;
}

QRect TSmoothSlideShow::PictureRect() const { return Fit(FPictureTo); }

QRect TSmoothSlideShow::ThumbnailRect(int Index) const {
    const QRect strip = StripArea();
    if (Index < 0 || Index >= FItems.size() || strip.isEmpty()) return {};
    // The strip scrolls so that the current picture's thumbnail stays in
    // sight, in the middle when the strip is too short for all of them.
    const int total = static_cast<int>(FItems.size()) * kThumbStep - kThumbGap;
    const int room = strip.width() - 2 * FMargin;
    int scroll = 0;
    if (total > room)
        scroll = std::clamp(std::max(FCurrent, 0) * kThumbStep - (room - kThumbWidth) / 2, 0, total - room);
    const int along = Index * kThumbStep - scroll;
    // the first picture at the reading start: the right side in a right-to-left window
    const int x = layoutDirection() == Qt::RightToLeft ? strip.right() + 1 - FMargin - along - kThumbWidth
                                                       : strip.left() + FMargin + along;
    // (76 - 56) / 2 = 10 px above and below each thumbnail.
    return QRect(x, strip.top() + (kStripHeight - kThumbHeight) / 2, kThumbWidth, kThumbHeight);
}

void TSmoothSlideShow::paintEvent(QPaintEvent*) {
    // Reads whatever is still missing, such as pictures for items set while the control was
    // hidden.
    LoadPictures();
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), kShowBack);
    PaintTransition(p);
    PaintStrip(p);
}

void TSmoothSlideShow::PaintTransition(QPainter& P) {
    const QRect area = PictureArea();
    P.save();
    P.setClipRect(area);
    const QRect to = Fit(FPictureTo);
    // Outside a transition, only the current picture is drawn.
    if (!InTransition()) {
        if (!to.isNull()) P.drawPixmap(to, FPictureTo);
        P.restore();
        return;
    }
    const QRect from = Fit(FPictureFrom);
    const double t = Ease(FProgress);
    const QPointF centre = QRectF(area).center();
    // Fit gives an empty rect for a null pixmap or an empty area, so these draws then do nothing.
    auto drawFrom = [&] {
        if (!from.isNull()) P.drawPixmap(from, FPictureFrom);
    };
    auto drawTo = [&] {
        if (!to.isNull()) P.drawPixmap(to, FPictureTo);
    };
    // The outgoing picture's two halves, drawn apart by Apart pixels (along
    // y when Across, else along x) and turned by Turn degrees each.
    auto drawTorn = [&](bool Across, double Apart, double Turn) {
        if (from.isNull()) return;
        for (int half = 0; half < 2; ++half) {
            const int sign = half == 0 ? -1 : 1;
            QRect part = from;
            // The lower or right half starts one pixel past the centre, so the two halves never
            // overlap.
            if (Across && half == 0) part.setBottom(from.center().y());
            else if (Across) part.setTop(from.center().y() + 1);
            else if (half == 0) part.setRight(from.center().x());
            else part.setLeft(from.center().x() + 1);
            P.save();
            // Only a turning tear fades the outgoing picture; a straight tear stays opaque.
            P.setOpacity(Turn != 0 ? 1 - t : 1);
            P.setClipRect(area);
            P.translate(Across ? QPointF(0, sign * Apart) : QPointF(sign * Apart, 0));
            if (Turn != 0) {
                const QPointF pivot = QRectF(part).center();
                P.translate(pivot);
                P.rotate(sign * Turn);
                P.translate(-pivot);
            }
            // The half's clip is set after the transform, so it moves and turns with the half. The
            // area clip above is set before the transform and stays fixed.
            P.setClipRect(part, Qt::IntersectClip);
            // The whole outgoing picture is drawn each time; the clip keeps only one half.
            P.drawPixmap(from, FPictureFrom);
            P.restore();
        }
    };
    switch (FAnimation) {
        case TSlideAnimation::Ellipse: {
            drawFrom();
            QPainterPath grow;
            // Radii of 0.75 of the area cover its corners at t = 1, because (0.5/0.75)^2 * 2 ≈
            // 0.89 < 1.
            grow.addEllipse(centre, t * area.width() * 0.75, t * area.height() * 0.75);
            P.setClipPath(grow, Qt::IntersectClip);
            drawTo();
            break;
        }
        case TSlideAnimation::Rectangle: {
            drawFrom();
            // The rectangle grows from the centre to exactly the area at t = 1.
            QRectF grow(0, 0, t * area.width(), t * area.height());
            grow.moveCenter(centre);
            P.setClipRect(grow, Qt::IntersectClip);
            drawTo();
            break;
        }
        case TSlideAnimation::Rotate: {
            // Cross-fades while the incoming picture turns from -90 degrees to 0.
            P.setOpacity(1 - t);
            drawFrom();
            P.setOpacity(t);
            P.translate(centre);
            P.rotate(-90 * (1 - t));
            P.translate(-centre);
            drawTo();
            break;
        }
        case TSlideAnimation::Spin: {
            drawFrom();
            P.translate(centre);
            // The incoming picture turns 360 degrees back to 0 while growing to full size; the
            // 0.01 floor keeps the scale from reaching zero.
            P.rotate(360 * (1 - t));
            P.scale(std::max(t, 0.01), std::max(t, 0.01));
            P.translate(-centre);
            drawTo();
            break;
        }
        // Tears draw the incoming picture whole underneath. The outgoing halves slide apart by up
        // to half the area, so at t = 1 each is pushed its own height or width off centre. The
        // rotating tear also turns each half up to 40 degrees and fades it.
        case TSlideAnimation::HorizontalTear:
            drawTo();
            drawTorn(true, t * area.height() / 2.0, 0);
            break;
        case TSlideAnimation::VerticalTear:
            drawTo();
            drawTorn(false, t * area.width() / 2.0, 0);
            break;
        case TSlideAnimation::RotatingTear:
            drawTo();
            drawTorn(true, t * area.height() / 2.0, 40 * t);
            break;
    }
    P.restore();
}

void TSmoothSlideShow::PaintStrip(QPainter& P) {
    const QRect strip = StripArea();
    if (strip.isEmpty()) return;
    P.fillRect(strip, kStripBack);
    P.save();
    P.setClipRect(strip);
    for (int i = 0; i < FItems.size(); ++i) {
        const QRect box = ThumbnailRect(i);
        // Thumbnails scrolled out of the strip are skipped.
        if (!box.intersects(strip)) continue;
        P.fillRect(box, kShowBack);
        // FThumbs is empty until the control has been shown, so the index is checked.
        if (i < FThumbs.size() && !FThumbs[i].isNull()) {
            QRect at(QPoint(0, 0), FThumbs[i].size().scaled(box.size(), Qt::KeepAspectRatio));
            at.moveCenter(box.center());
            P.setOpacity(i == FCurrent ? 1.0 : 0.6);
            P.drawPixmap(at, FThumbs[i]);
            P.setOpacity(1);
        }
        if (i == FCurrent) {
            P.setPen(QPen(palette().color(QPalette::Highlight), 3));
            P.setBrush(Qt::NoBrush);
            // A 3 px highlight frame drawn just outside the current thumbnail.
            P.drawRect(box.adjusted(-2, -2, 1, 1));
        }
    }
    P.restore();
}

void TSmoothSlideShow::mousePressEvent(QMouseEvent* Event) {
    // A left click anywhere in the strip is accepted, even when it misses every thumbnail.
    if (Event->button() == Qt::LeftButton && StripArea().contains(Event->position().toPoint())) {
        for (int i = 0; i < FItems.size(); ++i)
            if (ThumbnailRect(i).contains(Event->position().toPoint())) {
                ShowItem(i);
                break;
            }
        Event->accept();
        return;
    }
    QWidget::mousePressEvent(Event);
}

void TSmoothSlideShow::keyPressEvent(QKeyEvent* Event) {
    // The arrows follow the reading direction: in a right-to-left window
    // the left arrow goes forward.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    switch (Event->key()) {
        case Qt::Key_Left: rtl ? Next() : Previous(); break;
        case Qt::Key_Right: rtl ? Previous() : Next(); break;
        case Qt::Key_PageDown:
        case Qt::Key_Space: Next(); break;
        case Qt::Key_PageUp: Previous(); break;
        case Qt::Key_Home: ShowItem(0); break;
        // On an empty show, End asks for -1 and Home for 0; ShowItem rejects both.
        case Qt::Key_End: ShowItem(static_cast<int>(FItems.size()) - 1); break;
        // Any other key goes to QWidget and is not accepted here.
        default: QWidget::keyPressEvent(Event); return;
    }
    Event->accept();
}

}  // namespace ui
