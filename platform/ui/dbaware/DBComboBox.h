// A combo box over a field whose items show one text and store another:
// the field holds Values[i] while the box shows Items[i] (without values
// the item's text itself is stored). A field value matching no value shows
// as no selection, or as typed text in an editable box. In an editable box
// a typed text that names an item stores that item's value, any other text
// is stored as typed.
#pragma once

#include <QComboBox>
#include <QStringList>

#include "platform/ui/dbaware/DBControl.h"

namespace ui {

class TDBComboBox : public QComboBox, public TFieldControl {
public:
    explicit TDBComboBox(QWidget* Parent = nullptr);

    void AddItem(const QString& Item, const QString& Value);
    void ClearItems();
    const QStringList& Values() const { return FValues; }
    // The value stored for an index (-1: none).
    QString ValueOf(int Index) const;
    int IndexOfValue(const QString& Value) const;
    // Editable boxes take typed text; the default is a choice from the list.
    void SetEditable(bool Value);

protected:
    void DataChange() override;
    void UpdateData() override;
    void ApplyReadOnly(bool Value) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    void Show(int Index, const QString& Text);

    QStringList FValues;
    bool FShowing = false;
};

}  // namespace ui
