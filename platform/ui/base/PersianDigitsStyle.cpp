#include "platform/ui/base/PersianDigitsStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>

#include "platform/ui/base/NumberTexts.h"

namespace ui {

namespace {

bool HasLatinLetter(const QString& Text) {
    for (const QChar c : Text)
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
    return false;
}

}  // namespace

QString ShownDigits(const QString& Text, Qt::LayoutDirection Direction) {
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

}  // namespace ui
