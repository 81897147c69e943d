// The field data link: what a data-aware control holds to follow one field
// of a data source. It finds its field by name whenever the data set opens
// or its fields change, tells the control when the value on show is stale
// (a move, an edit begun or ended, a change of that field), and asks the
// control for its pending value when the data set is about to post.
//
// The control's side of the protocol:
//   - shows Field()'s value on OnDataChange (no field: shows nothing);
//   - before taking a typed change, calls Edit(): false means the data set
//     cannot be put into edit state and the change must be dropped;
//   - after a change, calls Modified(): the value is written into the field
//     on OnUpdateData (a post, or UpdateRecord when the control loses focus);
//   - Reset() drops the pending change and shows the field's value again.
// The control owns the link; the link owns nothing.
#pragma once

#include <functional>
#include <string>

#include "platform/db/DataLink.h"

namespace db {

class TFieldDataLink : public TDataLink {
public:
    const std::string& FieldName() const { return FFieldName; }
    void SetFieldName(std::string Value);
    // The field while the data set is open and has one of that name.
    TField* Field() const { return LField; }
    // Not read-only, and the field can be changed in its data set.
    bool CanModify() const;
    // Puts the data set into edit state when it may (the source's AutoEdit);
    // whether the link now edits.
    bool Edit();
    // The control holds a value not yet written into the field.
    bool IsModified() const { return FModified; }
    void Modified() { FModified = true; }
    // Drops the pending value and shows the field's again.
    void Reset() { RecordChanged(nullptr); }

    std::function<void()> OnDataChange;
    std::function<void()> OnEditingChange;
    std::function<void()> OnUpdateData;
    std::function<void()> OnActiveChange;
    std::function<void()> OnFocusControl;

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* Field) override;
    void UpdateData() override;
    void FocusControl(TField* Field) override;

private:
    void UpdateField();

    std::string FFieldName;
    TField* LField = nullptr;
    bool FModified = false;
};

}  // namespace db
