// Index definitions between the framework's, the advanced and the engine's
// forms, and the engine index made from its parts.
#include <string>
#include <vector>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/foundation/VOZExcept.h"
#include "platform/db/DBUtils.h"
#include "platform/rtl/CaseMap.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/MessageArg.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

namespace {

// Index names longer than this are cut to their first 255 characters.
constexpr size_t MaxNameLength = 255;
// A column with no entry in the MaxIndexedSizes list gets this size.
constexpr int32_t DefaultMaxIndexedSize = 20;

bool ContainsName(const std::vector<std::string>& Names, const std::string& Name) {
    // Compares with db::SameText, so the list is searched without regard to case.
    for (const std::string& n : Names)
        if (db::SameText(n, Name)) return true;
    return false;
}

// Separates items with ';' and adds no trailing separator. For example, {"A","B"} gives "A;B", and
// an empty vector gives "".
std::string Join(const std::vector<std::string>& Items) {
    std::string out;
    for (size_t i = 0; i < Items.size(); ++i) {
        if (i > 0) out += ';';
        out += Items[i];
    }
    return out;
}

// Trimmed and upper-cased, as the whole-index options compare lists.
std::string TrimUpper(const std::string& s) {
    // Only spaces and tabs are trimmed, and an all-blank text gives "".
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = s.find_last_not_of(" \t");
    return rtl::Cp1256UpperCase(s.substr(first, last - first + 1));
}

// An item of the sizes list as a 32-bit integer: a text that is not one
// raises the integer conversion error, never a wrapped number.
int32_t IndexedSize(const std::string& Item) {
    // Values outside the int32 range raise EConvertError in the usual message form. For example,
    // "3000000000" raises instead of wrapping.
    const int64_t v = rtl::StrToInt(Item);
    if (v < INT32_MIN || v > INT32_MAX)
        throw rtl::EConvertError(rtl::MessageFmt("'%s' is not a valid integer value", Item));
    return static_cast<int32_t>(v);
}

}  // namespace

// Commas become semicolons first, so "A,B;C" yields A, B and C. The list is cleared before
// filling, empty Text gives an empty list, and a null List does nothing.
void GetNamesList(std::vector<std::string>* List, const std::string& Text) {
    if (!List) return;
    std::string text = Text;
    for (char& c : text)
        if (c == ',') c = ';';
    List->clear();
    size_t pos = 0;
    while (pos < text.size()) List->push_back(db::ExtractFieldName(text, pos));
}

bool FindFieldInFieldDefs(const db::TFieldDefs& FieldDefs, const std::string& Name) {
    // Both sides are upper-cased with the code page 1256 mapping, so the match ignores case for
    // that code page's letters.
    const std::string wanted = rtl::Cp1256UpperCase(Name);
    for (int32_t i = 0; i < FieldDefs.Count(); ++i)
        if (rtl::Cp1256UpperCase(FieldDefs[i].Name()) == wanted) return true;
    return false;
}

void FillVOZIndexDef(TVOZIndexDef& VOZIndexDef, const std::string& Name, const std::string& Fields,
                     db::TIndexOptions Options, bool Temporary, const std::string& DescFields,
                     const std::string& CaseInsFields, const std::string& MaxIndexedSizes,
                     const db::TFieldDefs& FieldDefs) {
    // Both checks run before VOZIndexDef is touched, so an empty name (E20048) or empty field list
    // (E20049) leaves it unchanged.
    if (Name.empty()) throw EVOZException::Fmt(err::E20048, Name);
    if (Fields.empty()) throw EVOZException::Fmt(err::E20049, Fields);
    VOZIndexDef.SetName(Name.size() > MaxNameLength ? Name.substr(0, MaxNameLength) : Name);
    VOZIndexDef.SetIndexType(itBTree);
    VOZIndexDef.SetUnique((Options & db::ixUnique) != 0);
    VOZIndexDef.SetPrimary((Options & db::ixPrimary) != 0);
    VOZIndexDef.SetTemporary(Temporary);

    std::vector<std::string> names, desc, caseIns, sizes;
    GetNamesList(&names, Fields);
    GetNamesList(&desc, DescFields);
    GetNamesList(&caseIns, CaseInsFields);
    GetNamesList(&sizes, MaxIndexedSizes);
    // The column count is set before any name is checked, so E20050 for an unknown field leaves
    // VOZIndexDef partly filled.
    VOZIndexDef.SetColumnCount(static_cast<int32_t>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (!FindFieldInFieldDefs(FieldDefs, name)) throw EVOZException::Fmt(err::E20050, name);
        TVOZIndexColumn* column = VOZIndexDef.GetIndexColumn(static_cast<int32_t>(i));
        column->SetFieldName(rtl::Cp1256ToWide(name));
        // The whole-index ixDescending applies only when DescFields is empty. For example, Fields
        // "A;B" with ixDescending and DescFields "B" makes only B descending.
        column->SetDescending(ContainsName(desc, name) || ((Options & db::ixDescending) != 0 && desc.empty()));
        column->SetCaseInsensitive(ContainsName(caseIns, name) ||
                                   ((Options & db::ixCaseInsensitive) != 0 && caseIns.empty()));
        // Sizes are matched by position, not by name. For example, Fields "A;B;C" with
        // MaxIndexedSizes "10" gives A 10, and B and C the default 20.
        const bool sized = i < sizes.size() && !sizes[i].empty();
        column->SetMaxIndexedSize(sized ? IndexedSize(sizes[i]) : DefaultMaxIndexedSize);
    }
}

void ConvertAdvIndexDefToVOZIndexDef(const TVOZAdvIndexDef& AdvIndexDef, TVOZIndexDef& VOZIndexDef,
                                     const db::TFieldDefs& FieldDefs) {
    FillVOZIndexDef(VOZIndexDef, AdvIndexDef.Name(), AdvIndexDef.Fields(), AdvIndexDef.Options(),
                    AdvIndexDef.Temporary(), AdvIndexDef.DescFields(), AdvIndexDef.CaseInsFields(),
                    AdvIndexDef.MaxIndexedSizes(), FieldDefs);
}

void ConvertAdvIndexDefsToVOZIndexDefs(const TVOZAdvIndexDefs& AdvIndexDefs, TVOZIndexDefs& VOZIndexDefs,
                                       const db::TFieldDefs& FieldDefs) {
    // One engine index per advanced definition, in order. The first failing one stops the loop,
    // leaving the indexes made before it in the list.
    VOZIndexDefs.Clear();
    for (int32_t i = 0; i < AdvIndexDefs.Count(); ++i)
        ConvertAdvIndexDefToVOZIndexDef(AdvIndexDefs[i], *VOZIndexDefs.AddCreated(), FieldDefs);
}

// Descending and case-insensitive columns go into per-column lists. Every column's size is
// written, the default included, so the sizes list always has one entry per field.
void ConvertVOZIndexDefToAdvIndexDef(const TVOZIndexDef& VOZIndexDef, TVOZAdvIndexDef& AdvIndexDef) {
    std::vector<std::string> fields, desc, caseIns, sizes;
    for (int32_t i = 0; i < VOZIndexDef.GetColumnCount(); ++i) {
        const TVOZIndexColumn* column = VOZIndexDef.GetIndexColumn(i);
        std::string name = rtl::WideToCp1256(column->FieldName());
        if (column->Descending()) desc.push_back(name);
        if (column->CaseInsensitive()) caseIns.push_back(name);
        sizes.push_back(rtl::IntToStr(column->MaxIndexedSize()));
        fields.push_back(std::move(name));
    }
    AdvIndexDef.SetFields(Join(fields));
    AdvIndexDef.SetDescFields(Join(desc));
    AdvIndexDef.SetCaseInsFields(Join(caseIns));
    AdvIndexDef.SetMaxIndexedSizes(Join(sizes));
    AdvIndexDef.SetName(VOZIndexDef.Name());
    // Only ixPrimary and ixUnique are set. Descending and case-insensitive order are carried by
    // the lists above.
    db::TIndexOptions options = 0;
    if (VOZIndexDef.Primary()) options |= db::ixPrimary;
    if (VOZIndexDef.Unique()) options |= db::ixUnique;
    AdvIndexDef.SetOptions(options);
    AdvIndexDef.SetTemporary(VOZIndexDef.Temporary());
}

void ConvertVOZIndexDefsToAdvIndexDefs(const TVOZIndexDefs& VOZIndexDefs, TVOZAdvIndexDefs& AdvIndexDefs) {
    AdvIndexDefs.Clear();
    for (int32_t i = 0; i < VOZIndexDefs.GetCount(); ++i)
        ConvertVOZIndexDefToAdvIndexDef(*VOZIndexDefs.GetIndexDef(i), AdvIndexDefs.AddIndexDef());
}

// The whole-index flags are added when a list equals the fields list after TrimUpper. For example,
// Fields "a;b" with DescFields " A;B " gets ixDescending, while "B;A" does not, since order
// counts.
void ConvertAdvIndexDefsToIndexDefs(const TVOZAdvIndexDefs& AdvIndexDefs, db::TIndexDefs& IndexDefs) {
    IndexDefs.Clear();
    for (int32_t i = 0; i < AdvIndexDefs.Count(); ++i) {
        const TVOZAdvIndexDef& src = AdvIndexDefs[i];
        db::TIndexDef& def = IndexDefs.Add(src.Name(), src.Fields(), src.Options());
        def.SetDescFields(src.DescFields());
        def.SetCaseInsFields(src.CaseInsFields());
        const std::string fields = TrimUpper(src.Fields());
        db::TIndexOptions options = def.Options();
        if (fields == TrimUpper(src.DescFields())) options |= db::ixDescending;
        if (fields == TrimUpper(src.CaseInsFields())) options |= db::ixCaseInsensitive;
        def.SetOptions(options);
    }
}

void ConvertIndexDefsToAdvIndexDefs(const db::TIndexDefs& IndexDefs, TVOZAdvIndexDefs& AdvIndexDefs) {
    AdvIndexDefs.Clear();
    for (int32_t i = 0; i < IndexDefs.Count(); ++i) {
        const db::TIndexDef& src = IndexDefs[i];
        // Temporary is passed as false and no sizes list is passed.
        AdvIndexDefs.Add(src.Name(), src.Fields(), src.Options(), false, src.DescFields(), src.CaseInsFields());
    }
}

}  // namespace voz
