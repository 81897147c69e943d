/*
 * A proxy style that swaps ASCII digits for Persian ones only at draw time. drawItemText decides
 * by the painter's direction. Item-view cells are drawn and measured from a copy of their option
 * with its text replaced, so the widget's own text never changes. ShownDigits leaves text alone
 * unless it is right to left and holds no ASCII Latin letter. Drawing and sizing use the same
 * conversion, so each cell is measured by what it shows.
 */
#include "platform/ui/base/PersianDigitsStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QStyleFactory>

#include "platform/ui/base/NumberTexts.h"

namespace ui {

namespace {

// Only ASCII letters count, so Persian letters never stop the conversion.
bool HasLatinLetter(const QString& Text) {
    for (const QChar c : Text)
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
    return false;
}

}  // namespace

QString ShownDigits(const QString& Text, Qt::LayoutDirection Direction) {
    // Right to left, "12:30" gets Persian digits while "v2" keeps its ASCII digits.
    if (Direction != Qt::RightToLeft || HasLatinLetter(Text)) return Text;
    return PersianDigits(Text);
}

TPersianDigitsStyle::TPersianDigitsStyle(const QString& Key)
    : QProxyStyle(QStyleFactory::create(Key.isEmpty() ? QApplication::style()->name() : Key)) {}

void TPersianDigitsStyle::drawItemText(QPainter* Painter, const QRect& Rect, int Flags, const QPalette& Palette,
                                       bool Enabled, const QString& Text, QPalette::ColorRole Role) const {
    QProxyStyle::drawItemText(Painter, Rect, Flags, Palette, Enabled, ShownDigits(Text, Painter->layoutDirection()),
                              Role);
}

void TPersianDigitsStyle::drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                                      const QWidget* Widget) const {
    if (Element == CE_ItemViewItem)
        if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(Option)) {
            // The copy leaves the caller's option untouched, so only this drawing sees the
            // converted text.
            QStyleOptionViewItem shown(*item);
            shown.text = ShownDigits(item->text, item->direction);
            QProxyStyle::drawControl(Element, &shown, Painter, Widget);
            return;
        }
    // Other elements, and options that are not view items, pass through unchanged.
    QProxyStyle::drawControl(Element, Option, Painter, Widget);
}

QSize TPersianDigitsStyle::sizeFromContents(ContentsType Type, const QStyleOption* Option, const QSize& Size,
                                            const QWidget* Widget) const {
    if (Type == CT_ItemViewItem)
        if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(Option)) {
            QStyleOptionViewItem shown(*item);
            shown.text = ShownDigits(item->text, item->direction);
            return QProxyStyle::sizeFromContents(Type, &shown, Size, Widget);
        }
    // Sizing matches drawing for every other contents type, so nothing but item cells is
    // remeasured.
    return QProxyStyle::sizeFromContents(Type, Option, Size, Widget);
}

}  // namespace ui
