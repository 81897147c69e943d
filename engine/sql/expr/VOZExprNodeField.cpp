// The column node: binding to a storage cursor and reading the column's
// value in place from the current record buffer.
#include <algorithm>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/plan/VOZAO.h"
#include "engine/sql/expr/VOZExprNode.h"
#include "engine/storage/VOZBaseEngine.h"

namespace voz {

TVOZExprNodeField::TVOZExprNodeField(TVOZCursor* Cursor, const std::string& FieldName, const std::string& TableName)
    : TVOZExprNode(true, false), FTableName(TableName), FFieldName(FieldName) {
    if (Cursor) AssignCursor(Cursor, nullptr, nullptr);
}

bool TVOZExprNodeField::FindFieldInCursor(TVOZCursor* Cursor, int32_t& FieldNo) const {
    FieldNo = -1;
    if (Cursor == nullptr) return false;
    const TVOZFieldDefs* fields = Cursor->FieldDefs();
    const TVOZFieldDefs* visible = Cursor->VisibleFieldDefs();
    auto lookUp = [&](const std::string& name) {
        if (name.empty()) return false;
        if (fields) {
            FieldNo = fields->GetDefNumberByName(name);
            if (FieldNo != -1) return true;
        }
        if (visible) {
            const int32_t i = visible->GetDefNumberByName(name);
            // The number indexes the table's definitions: the visible
            // definition names the column it shows.
            if (i != -1) FieldNo = visible->GetDef(i)->FieldNoReference();
            if (FieldNo != -1) return true;
        }
        return false;
    };
    if (!lookUp(FFieldName)) lookUp(FFieldNameInAO);
    // A visible definition that names no column of the table is no column.
    if (FieldNo != -1 && (!fields || FieldNo < 0 || FieldNo >= fields->GetCount())) FieldNo = -1;
    return FieldNo != -1;
}

void TVOZExprNodeField::AssignCursor(TVOZCursor* Cursor, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) {
    if (Cursor == nullptr) throw EVOZException(err::E30202);
    if (ParentQueryAO) LAO = nullptr;
    if (ParentCursor) LCursor = nullptr;
    int32_t fieldNo = -1;
    if (FGetFromParent && FQueryLevel > 1) {
        LAO = nullptr;
        LCursor = nullptr;
        if (!AssignFromQueryOut(FQueryLevel, ParentQueryAO, ParentCursor))
            throw EVOZException::Fmt(err::E30115, FFieldName);
        return;
    }
    if (FGetFromParent) {
        // A column of the enclosing query: its cursor, else its operator
        // (read through the operator's current row, not a buffer).
        if (FindFieldInCursor(ParentCursor, fieldNo)) {
            LCursor = ParentCursor;
        } else {
            if (TryAssignAO(ParentQueryAO)) LRecordBuffer = nullptr;
            return;
        }
    } else {
        LAO = nullptr;
        LCursor = nullptr;
        if (FindFieldInCursor(Cursor, fieldNo))
            LCursor = Cursor;
        else if (FindFieldInCursor(ParentCursor, fieldNo))
            LCursor = ParentCursor;
    }
    if (LAO == nullptr && LCursor == nullptr) throw EVOZException::Fmt(err::E30115, FFieldName);
    if (LCursor == nullptr) return;
    BindToCursorField(LCursor, fieldNo);
}

void TVOZExprNodeField::BindToCursorField(TVOZCursor* Cursor, int32_t FieldNo) {
    LCursor = Cursor;
    const TVOZFieldDef* def = LCursor->FieldDefs()->GetDef(FieldNo);
    FFieldNo = FieldNo;
    FFieldOffsetInBuffer = def->MemoryOffset();
    FFieldType = def->AdvancedFieldType();
    FBaseFieldType = def->BaseFieldType();
    FFieldSize = def->MemoryDataSize();
    AssignCursorBuffer(LCursor->CurrentRecordBuffer(), FGetFromParent);
}

bool TVOZExprNodeField::CursorMayHold(TVOZAO* QueryAO) const {
    // A cursor knows its columns by name alone: a qualified name is sought
    // there only when the query's operator knows it under that qualifier.
    return FTableName.empty() || QueryAO == nullptr || CountMatches(QueryAO, false) > 0;
}

bool TVOZExprNodeField::AssignFromQueryOut(int32_t Level, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) {
    TVOZAO* outAO = ParentQueryAO;
    TVOZCursor* outCursor = ParentCursor;
    for (int32_t level = 1; level < Level; ++level) {
        if (outAO == nullptr) return false;
        outCursor = outAO->EnclosingCursor();
        outAO = outAO->EnclosingQueryAO();
    }
    // The row under test there is the one current on its cursor, when the
    // query reads one; else its operator's current row.
    int32_t fieldNo = -1;
    if (outCursor && CursorMayHold(outAO) && FindFieldInCursor(outCursor, fieldNo)) {
        LAO = nullptr;
        BindToCursorField(outCursor, fieldNo);
        return true;
    }
    if (!TryAssignAO(outAO)) return false;
    LRecordBuffer = nullptr;
    return true;
}

bool TVOZExprNodeField::TryAssignAO(TVOZAO* AOToAssign) {
    if (AOToAssign == nullptr) return false;
    TVOZIntegerArray matches;
    AOToAssign->FieldExists(FFieldName, FTableName, !FScanOnlyVisibleFieldsInAO, &matches, true,
                            FScanOnlyVisibleFieldsInAO);
    if (matches.ItemCount == 0) return false;
    // A name that two inputs both offer names neither: binding it to the
    // first would read a column the author may not have meant.
    if (matches.ItemCount > 1) throw EVOZException::Fmt(err::E10404, QualifiedName());
    const int32_t no = matches[0];
    LAO = AOToAssign;
    LCursor = nullptr;
    LRecordBuffer = nullptr;
    FFieldNo = no;
    FFieldNameInAO = AOToAssign->GetFieldName(no, false);
    FFieldOffsetInBuffer = 0;
    FFieldType = AOToAssign->GetFieldType(no);
    FBaseFieldType = AdvancedFieldTypeToBaseFieldType(FFieldType);
    FFieldSize = AOToAssign->GetFieldSize(no);
    FFieldPrecision = AOToAssign->GetFieldPrecision(no);
    return true;
}

std::unique_ptr<TVOZExprNodeField> TVOZExprNodeField::FreshOnSameCursor() const {
    auto fresh = std::make_unique<TVOZExprNodeField>(nullptr, FFieldName, FTableName);
    fresh->FFieldNameInAO = FFieldNameInAO;
    fresh->AssignCursor(LCursor, nullptr, nullptr);
    return fresh;
}

std::string TVOZExprNodeField::QualifiedName() const {
    return FTableName.empty() ? FFieldName : FTableName + "." + FFieldName;
}

int32_t TVOZExprNodeField::CountMatches(TVOZAO* AO, bool UnhideChildrenOnly) const {
    if (AO == nullptr) return 0;
    TVOZIntegerArray numbers;
    return AO->FieldExists(FFieldName, FTableName, false, &numbers, UnhideChildrenOnly, false);
}

void TVOZExprNodeField::FillItem(TVOZSelectListItem& Item) const {
    Item.TableName = FTableName;
    Item.FieldName = FFieldName;
}

void TVOZExprNodeField::AssignAO(TVOZAO* AO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) {
    LCursor = nullptr;
    LRecordBuffer = nullptr;
    LAO = nullptr;
    if (!FGetFromParent && TryAssignAO(AO)) return;
    if (FGetFromParent && FQueryLevel > 1) {
        if (!AssignFromQueryOut(FQueryLevel, ParentQueryAO, ParentCursor))
            throw EVOZException::Fmt(err::E30197, QualifiedName());
        return;
    }
    // The enclosing row under test is the one current on the enclosing
    // scan's cursor (a condition of the enclosing query evaluated record by
    // record); its operator stands on a row of its own meanwhile. A
    // condition placed on an operator (a derived table's filter) reads the
    // enclosing row there, as a table's filter does.
    int32_t fieldNo = -1;
    if (FGetFromParent && ParentCursor && FindFieldInCursor(ParentCursor, fieldNo)) {
        AssignCursor(ParentCursor, ParentQueryAO, ParentCursor);
        return;
    }
    if (TryAssignAO(ParentQueryAO)) return;
    if (FGetFromParent && ParentCursor) AssignCursor(ParentCursor, ParentQueryAO, ParentCursor);
    if (LAO == nullptr && LCursor == nullptr)
        throw EVOZException::Fmt(err::E30197, FTableName.empty() ? FFieldName : FTableName + "." + FFieldName);
}

void TVOZExprNodeField::AssignCursorBuffer(const uint8_t* Buffer, bool ApplyToParentQueryFields) {
    // Bound to an operator: the value comes from its current row.
    if (LAO != nullptr && LCursor == nullptr) return;
    if (ApplyToParentQueryFields == FGetFromParent) LRecordBuffer = Buffer;
}

TVOZVariant& TVOZExprNodeField::GetDataValue() {
    FValue->SetNull(FBaseFieldType);
    if (LRecordBuffer == nullptr) {
        if (LAO == nullptr || FFieldNo == -1) throw EVOZException(err::E30196);
        LAO->GetFieldValue(*FValue, FFieldNo, true, true);
        return *FValue;
    }
    if (FFieldNo == -1) throw EVOZException(err::E30196);
    if (CheckNullFlag(FFieldNo, LRecordBuffer)) return *FValue;
    switch (FBaseFieldType) {
        case bftClob:
        case bftWideClob:
            ReadClob();
            break;
        case bftBlob:
        case bftBFile:
            // The record holds only a reference to the data: never a value.
            throw EVOZException::Fmt(err::E30199, FFieldName);
        default:
            FValue->SetData(const_cast<uint8_t*>(LRecordBuffer) + FFieldOffsetInBuffer, FFieldSize, FBaseFieldType,
                            false);
            break;
    }
    return *FValue;
}

bool TVOZExprNodeField::IsNullValue() {
    const bool reference = FBaseFieldType == bftBlob || FBaseFieldType == bftBFile;
    if (LRecordBuffer == nullptr || !reference) return GetDataValue().IsNull();
    if (FFieldNo == -1) throw EVOZException(err::E30196);
    return CheckNullFlag(FFieldNo, LRecordBuffer);
}

namespace {

// Makes a record buffer the cursor's current one for a scope.
class TCurrentBufferScope {
public:
    TCurrentBufferScope(TVOZCursor* Cursor, const uint8_t* Buffer)
        : FCursor(Cursor), FSaved(Cursor->CurrentRecordBuffer()) {
        FCursor->SetCurrentRecordBuffer(const_cast<uint8_t*>(Buffer));
    }
    ~TCurrentBufferScope() { FCursor->SetCurrentRecordBuffer(FSaved); }
    TCurrentBufferScope(const TCurrentBufferScope&) = delete;
    TCurrentBufferScope& operator=(const TCurrentBufferScope&) = delete;

private:
    TVOZCursor* FCursor;
    uint8_t* FSaved;
};

}  // namespace

void TVOZExprNodeField::ReadClob() {
    if (LCursor == nullptr) throw EVOZException(err::E30196);
    // Streams are opened by the visible field that shows the column.
    const TVOZFieldDefs* visible = LCursor->VisibleFieldDefs();
    int32_t visibleNo = -1;
    for (int32_t i = 0; visible && i < visible->GetCount() && visibleNo == -1; ++i)
        if (visible->GetDef(i)->FieldNoReference() == FFieldNo) visibleNo = i;
    if (visibleNo == -1) throw EVOZException::Fmt(err::E30115, FFieldName);

    std::string bytes;
    {
        TCurrentBufferScope scope(LCursor, LRecordBuffer);
        TVOZStream* stream = LCursor->InternalCreateBlobStream(false, false, visibleNo, bomRead, false);
        if (stream == nullptr) return;  // nothing readable: NULL
        try {
            const int64_t size = stream->GetSize();
            if (size < 0 || size > INT32_MAX) throw EVOZException::Fmt(err::E30199, FFieldName);
            bytes.resize(static_cast<size_t>(size));
            stream->Seek(0, rtl::soBeginning);
            int32_t done = 0;
            while (done < static_cast<int32_t>(size)) {
                const int32_t n = stream->Read(bytes.data() + done, static_cast<int32_t>(size) - done);
                if (n <= 0) break;
                done += n;
            }
            bytes.resize(static_cast<size_t>(done));
        } catch (...) {
            LCursor->InternalCloseBLOB(visibleNo);
            throw;
        }
        LCursor->InternalCloseBLOB(visibleNo);
    }
    if (FBaseFieldType == bftClob) {
        FValue->Clear(bftVarchar);
        FValue->SetDataAsAnsiString(bytes);
    } else {
        std::u16string text(bytes.size() / 2, u'\0');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                            (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
        FValue->Clear(bftWideVarchar);
        FValue->SetDataAsWideString(text);
    }
}

TVOZAdvancedFieldType TVOZExprNodeField::GetDataType() {
    if (FFieldType == aftUnknown) throw EVOZException(err::E30284);
    return FFieldType;
}

bool TVOZExprNodeField::CanBeAssigned(TVOZAO* AO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor,
                                      bool ForHavingClause) {
    // The enclosing-query mark is set once, when the search ends: setting
    // it back and forth counts as two changes of the tree's shape and
    // voids every answer kept from it.
    bool fromParent = false;
    FQueryLevel = 0;
    // Two matches in one operator name no column.
    int32_t match = -1;
    auto single = [&](TVOZAO* ao, bool unhideChildrenOnly) {
        if (ao == nullptr) return false;
        TVOZIntegerArray matches;
        if (ao->FieldExists(FFieldName, FTableName, false, &matches, unhideChildrenOnly, false) != 1) return false;
        match = matches[0];
        return true;
    };
    bool found = single(AO, ForHavingClause);
    // The column's own name there: a condition placed on a derived table's
    // leaf names the column by the derived table's alias (M of N AS M),
    // which the table's cursor does not know; the cursor looks this name
    // up when it finds no column by the written one.
    FFieldNameInAO = found ? AO->GetFieldName(match, false) : std::string();
    // Else a column of an enclosing query, the nearest first: its operator,
    // then the cursor its row under test is current on.
    TVOZAO* outAO = ParentQueryAO;
    TVOZCursor* outCursor = ParentCursor;
    for (int32_t level = 1; !found && (outAO || outCursor) && level <= kMaxQueryLevels; ++level) {
        if (single(outAO, ForHavingClause)) {
            fromParent = true;
            FQueryLevel = level;
            found = true;
            // Read from the enclosing query's cursor, the column goes by
            // its table's name there.
            FFieldNameInAO = outAO->GetFieldName(match, false);
            // The enclosing query's inputs keep the column in the results
            // they make: the subquery runs once they are made.
            if (!ForHavingClause) {
                TVOZIntegerArray kept;
                outAO->FieldExists(FFieldName, FTableName, true, &kept, true, false);
            }
            break;
        }
        int32_t fieldNo = -1;
        if (CursorMayHold(outAO) && FindFieldInCursor(outCursor, fieldNo)) {
            fromParent = true;
            FQueryLevel = level;
            found = true;
            break;
        }
        if (outAO == nullptr) break;
        outCursor = outAO->EnclosingCursor();
        outAO = outAO->EnclosingQueryAO();
    }
    SetGetFromParent(fromParent);
    if (found) FScanOnlyVisibleFieldsInAO = ForHavingClause;
    return found;
}

void TVOZExprNodeField::ReplacePseudonyms(const std::vector<TVOZColumnAlias>& Aliases) {
    for (const TVOZColumnAlias& alias : Aliases) {
        if (AnsiUpperCase(alias.Pseudonym) != AnsiUpperCase(FFieldName)) continue;
        if (!FTableName.empty() && AnsiUpperCase(alias.TableName) != AnsiUpperCase(FTableName)) continue;
        FFieldName = alias.FieldName;
        FTableName = alias.TableName;
    }
}

bool TVOZExprNodeField::CanBeUsedInGroupBy(const std::string& GroupByFields) {
    // The grouping lists its columns by the names its links bear, which
    // tell apart two inputs' columns of one name (q2.a of a join is a_1
    // there): a column bound to an operator goes by its link's name.
    const bool bound = LAO != nullptr && LCursor == nullptr && FFieldNo >= 0 && FFieldNo < LAO->FieldCount();
    const std::string name = AnsiUpperCase(bound ? LAO->FieldLink(FFieldNo).FieldName : FFieldName);
    const std::vector<std::string> names = FillFieldNames(GroupByFields);
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace voz
