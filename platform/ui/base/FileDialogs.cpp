#include "platform/ui/base/FileDialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QIdentityProxyModel>
#include <QLineEdit>

namespace ui {

namespace {

constexpr char kArranged[] = "kovenalArranged";

// The file list's texts, each isolated (the names the dialog hands back
// come from the file model's own roles, never from these texts).
class TIsolatedTexts final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& Index, int Role) const override {
        QVariant value = QIdentityProxyModel::data(Index, Role);
        if (Role != Qt::DisplayRole || value.typeId() != QMetaType::QString) return value;
        return IsolatedText(value.toString());
    }
};

}  // namespace

QString IsolatedText(const QString& Text) {
    if (Text.isEmpty()) return Text;
    return QChar(0x2068) + Text + QChar(0x2069);
}

TFileDialogs::TFileDialogs() { qApp->installEventFilter(this); }

TFileDialogs::~TFileDialogs() { qApp->removeEventFilter(this); }

QString TFileDialogs::StartFolder() const {
    if (!FLastFolder.isEmpty() && QFileInfo(FLastFolder).isDir()) return FLastFolder;
    return QDir::homePath();
}

void TFileDialogs::Arrange(QFileDialog& Dialog) {
    if (Dialog.property(kArranged).toBool()) return;
    Dialog.setProperty(kArranged, true);
    Dialog.setDirectory(StartFolder());
    for (const char* name : {"lookInCombo", "fileNameEdit"})
        if (QWidget* w = Dialog.findChild<QWidget*>(QLatin1String(name))) w->setLayoutDirection(Qt::LeftToRight);
    if (!Dialog.proxyModel()) Dialog.setProxyModel(new TIsolatedTexts(&Dialog));
    connect(&Dialog, &QFileDialog::accepted, this, [this, dialog = &Dialog] {
        const QStringList chosen = dialog->selectedFiles();
        if (!chosen.isEmpty()) FLastFolder = QFileInfo(chosen.front()).absolutePath();
    });
}

bool TFileDialogs::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::Show)
        if (auto* dialog = qobject_cast<QFileDialog*>(Watched)) Arrange(*dialog);
    return QObject::eventFilter(Watched, Event);
}

}  // namespace ui
