// A combo box that lists the records of another data source: ListField's
// text is shown, KeyField's value stands for the record. With a data field
// the box edits that field of its own data source (the chosen record's key
// is stored on post, like any control's change); without one it follows
// the list's current record, and choosing an entry makes that record
// current. The list is read again whenever the list's data set changes as
// a whole (opened, posted, refreshed, filtered).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QComboBox>

#include "platform/db/DBVariants.h"
#include "platform/ui/dbaware/DBControl.h"

namespace ui {

class TCallbackDataLink;

class TDBLookupComboBox : public QComboBox, public TFieldControl {
public:
    explicit TDBLookupComboBox(QWidget* Parent = nullptr);
    ~TDBLookupComboBox() override;

    db::TDataSource* ListSource() const;
    void SetListSource(db::TDataSource* Value);
    const std::string& KeyField() const { return FKeyField; }
    void SetKeyField(std::string Value);
    const std::string& ListField() const { return FListField; }
    void SetListField(std::string Value);

    // The key of the entry on show (NULL: none).
    db::Variant KeyValue() const;
    // The entry of a key, -1 when the list has none.
    int IndexOfKey(const db::Variant& Key) const;

protected:
    void DataChange() override;
    void UpdateData() override;
    void ApplyReadOnly(bool Value) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    void ReadList();
    void ShowCurrent();
    void Show(int Index);
    void Choose(int Index);
    bool HasDataField() const { return !DataField().empty(); }

    std::unique_ptr<TCallbackDataLink> FListLink;
    std::string FKeyField, FListField;
    std::vector<db::Variant> FKeys;
    bool FShowing = false;
};

}  // namespace ui
