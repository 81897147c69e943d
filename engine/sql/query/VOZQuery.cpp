// The query component: its text and parameters, preparation of a statement
// processor, running the script and reading the result through the result
// table's cursor.
#include "engine/sql/query/VOZQuery.h"

#include <cassert>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/lexer/VOZSQLParams.h"
#include "engine/sql/stmt/VOZSQLProcessor.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "platform/db/DBConsts.h"
#include "platform/db/DBError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/db/SQLNames.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

// Opening a query without any line of text. The code is the one the
// query component has always raised; the same number names an index
// failure in the engine's table, so the message is carried here.
constexpr TVOZNativeError NoSQLStatement{20034, "No SQL statement available"};

}  // namespace

// ---- lines

const std::u16string& TVOZQueryLines::Text() const {
#ifndef NDEBUG
    if (FTextMade) {
        std::u16string again;
        for (const std::u16string& line : FLines) again += line + u"\r\n";
        assert(again == FText && "the lines changed without Changed");
    }
#endif
    if (FTextMade) return FText;
    // One block of its size.
    size_t size = 0;
    for (const std::u16string& line : FLines) size += line.size() + 2;
    FText.clear();
    FText.reserve(size);
    for (const std::u16string& line : FLines) {
        FText += line;
        FText += u"\r\n";
    }
    FTextMade = true;
    return FText;
}

void TVOZQueryLines::SetText(const std::u16string& Value) {
    FLines.clear();
    size_t start = 0;
    while (start < Value.size()) {
        size_t end = Value.find_first_of(u"\r\n", start);
        if (end == std::u16string::npos) {
            FLines.push_back(Value.substr(start));
            break;
        }
        FLines.push_back(Value.substr(start, end - start));
        if (Value[end] == u'\r' && end + 1 < Value.size() && Value[end + 1] == u'\n') ++end;
        start = end + 1;
    }
    Changed();
}

void TVOZQueryLines::SetText(const std::string& Value) { SetText(rtl::Cp1256ToWide(Value)); }

void TVOZQueryLines::Assign(const std::vector<std::u16string>& Lines) {
    FLines = Lines;
    Changed();
}

void TVOZQueryLines::Add(const std::u16string& Line) {
    FLines.push_back(Line);
    Changed();
}

void TVOZQueryLines::Add(const std::string& Line) { Add(rtl::Cp1256ToWide(Line)); }

void TVOZQueryLines::Clear() {
    FLines.clear();
    Changed();
}

void TVOZQueryLines::EndUpdate() {
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FChangedInUpdate) {
        FChangedInUpdate = false;
        if (OnChange) OnChange();
    }
}

void TVOZQueryLines::Changed() {
    FTextMade = false;
    if (FUpdateCount > 0) {
        FChangedInUpdate = true;
        return;
    }
    if (OnChange) OnChange();
}

// ---- the detail link

db::TDataSet* TVOZQueryDataLink::GetDetailDataSet() { return FQuery; }

void TVOZQueryDataLink::ActiveChanged() {
    if (FQuery->Active()) FQuery->RefreshParams();
}

void TVOZQueryDataLink::CheckBrowseMode() {
    if (FQuery->Active()) FQuery->CheckBrowseMode();
}

void TVOZQueryDataLink::RecordChanged(db::TField* Field) {
    if (Field == nullptr && FQuery->Active()) FQuery->RefreshParams();
}

// ---- life

TVOZQuery::TVOZQuery(TVOZComponentOwner* AOwner)
    : TVOZDataSet(AOwner),
      FSQL(std::make_unique<TVOZQueryLines>()),
      FParams(std::make_unique<db::TParams>(this)),
      FDataLink(std::make_unique<TVOZQueryDataLink>(this)) {
    FSQL->OnChange = [this] { QueryChanged(); };
}

TVOZQuery::~TVOZQuery() {
    try {
        Disconnect();
    } catch (...) {
    }
    FDataLink->SetDataSource(nullptr);
}

void TVOZQuery::SetSQL(const std::vector<std::u16string>& Lines) {
    std::u16string text;
    for (const std::u16string& line : Lines) text += line + u"\r\n";
    if (text == FSQL->Text()) return;
    Disconnect();
    FSQL->BeginUpdate();
    FSQL->Assign(Lines);
    FSQL->EndUpdate();
}

void TVOZQuery::SetRequestLive(bool Value) {
    CheckInactive();
    FRequestLive = Value;
}

void TVOZQuery::SetAllowOtherDatabaseFiles(bool Value) {
    CheckInactive();
    FAllowOtherDatabaseFiles = Value;
}

void TVOZQuery::QueryChanged() {
    Disconnect();
    if (FParamCheck || IsDesignMode) {
        // The three characters '":"' are a quoted colon, not a parameter.
        static const std::string quotedColon = "\":\"";
        static const std::string cut = "\"<cut colon>\"";
        std::string text = rtl::WideToCp1256(FSQL->Text());
        for (size_t at = text.find(quotedColon); at != std::string::npos; at = text.find(quotedColon, at + cut.size()))
            text.replace(at, quotedColon.size(), cut);
        std::string parsed;
        if (FParams->Count() == 0) {
            // No values to carry over (a new query's first text): the list
            // is made in place, as the copy below would make it.
            parsed = FParams->ParseSQL(text, true);
        } else {
            db::TParams fresh(this);
            parsed = fresh.ParseSQL(text, true);
            fresh.AssignValues(*FParams);
            FParams->Clear();
            FParams->Assign(fresh);
        }
        for (size_t at = parsed.find(cut); at != std::string::npos; at = parsed.find(cut, at + quotedColon.size()))
            parsed.replace(at, cut.size(), quotedColon);
        FText = parsed;
    } else {
        FText = rtl::WideToCp1256(FSQL->Text());
    }
    DataEvent(db::dePropertyChange);
}

// ---- preparation

void TVOZQuery::Prepare() {
    SetDBFlag(dbfPrepared, true);
    SetPrepared(true);
}

void TVOZQuery::UnPrepare() {
    SetPrepared(false);
    SetDBFlag(dbfPrepared, false);
}

void TVOZQuery::SetPrepared(bool Value) {
    if (FHandle) {
        if (Value) throw EVOZException(err::E30141);
        FHandle = nullptr;
        FExternalHandle = nullptr;
    }
    if (Value == FPrepared) return;
    if (Value) {
        FRowsAffected = -1;
        FCheckRowsAffected = true;
        const std::u16string& text = FSQL->Text();
        if (text.size() < 2) throw EVOZException(err::E30142);
        auto processor = std::make_unique<TVOZLocalSQLProcessor>(this);
        processor->FRequestLive = FRequestLive;
        processor->FInMemory = FInMemory;
        processor->FAllowOtherDatabaseFiles = FAllowOtherDatabaseFiles;
        processor->PrepareStatement(text);
        FStmtHandle = std::move(processor);
    } else {
        if (FCheckRowsAffected) FRowsAffected = RowsAffected();
        FreeStatement();
    }
    FPrepared = Value;
}

void TVOZQuery::FreeStatement() { FStmtHandle.reset(); }

int32_t TVOZQuery::RowsAffected() const {
    if (FPrepared && FStmtHandle) return static_cast<int32_t>(static_cast<uint32_t>(FStmtHandle->FRowsAffected));
    return FRowsAffected;
}

void TVOZQuery::Disconnect() {
    Close();
    UnPrepare();
}

void TVOZQuery::SetDBFlag(int32_t Flag, bool Value) {
    if (!Value && (FDBFlags & DBFlagBit(Flag)) && (FDBFlags & ~DBFlagBit(Flag)) == 0) SetPrepared(false);
    TVOZDataSet::SetDBFlag(Flag, Value);
}

// ---- running

void TVOZQuery::ExecSQL() {
    CheckInactive();
    SetDBFlag(dbfExecSQL, true);
    try {
        CreateCursor(false);
    } catch (...) {
        SetDBFlag(dbfExecSQL, false);
        throw;
    }
    SetDBFlag(dbfExecSQL, false);
}

TVOZCursor* TVOZQuery::CreateHandle() {
    TVOZDatabase* database = Database();
    const bool silent = database && database->SilentMode();
    if (database) database->SetSilentMode(true);
    try {
        TVOZCursor* cursor = FExternalHandle ? FExternalHandle : CreateCursor(true);
        if (database) database->SetSilentMode(silent);
        return cursor;
    } catch (...) {
        if (database) database->SetSilentMode(silent);
        throw;
    }
}

TVOZCursor* TVOZQuery::CreateCursor(bool GenHandle) {
    if (FSQL->Count() == 0) throw EVOZException(NoSQLStatement);
    FExecSQL = !GenHandle;
    try {
        SetPrepared(true);
    } catch (...) {
        FExecSQL = false;
        throw;
    }
    FExecSQL = false;
    if (DataSource()) SetParamsFromCursor();
    TVOZCursor* cursor = GetQueryCursor(GenHandle);
    FCheckRowsAffected = cursor == nullptr;
    return cursor;
}

void TVOZQuery::SetParamsFromCursor() {
    db::TDataSet* master = DataSource() ? DataSource()->DataSet() : nullptr;
    if (master == nullptr) return;
    master->FieldDefs().Update();
    for (int32_t i = 0; i < FParams->Count(); ++i) {
        db::TParam& param = FParams->Items(i);
        if (param.Bound()) continue;
        db::TField& field = master->FieldByName(param.Name());
        param.AssignField(field);
        param.SetBound(false);
        if (param.IsNull()) param.SetDataType(db::ftInteger);
    }
}

namespace {

// Name, an 8-bit name, is Wide already (the common case of ASCII names
// checked without a conversion).
bool IsWideName(const std::string& Name, const std::u16string& Wide) {
    if (Name.size() != Wide.size()) return false;
    for (size_t i = 0; i < Name.size(); ++i) {
        const auto c = static_cast<unsigned char>(Name[i]);
        if (c >= 0x80) return rtl::Cp1256ToWide(Name) == Wide;
        if (Wide[i] != c) return false;
    }
    return true;
}

// A number handed as the same kind of value as at the last run goes over
// the bytes of the engine type its setter made then (SetDataAsVariant's
// types); false where the box holds anything else.
bool OverwriteNumber(TVOZSQLParam& Value, const rtl::Variant& Number) {
    switch (Number.VarType()) {
        case rtl::varInteger: return Value.OverwriteNumberInPlace(bftSignedInt32, static_cast<int32_t>(Number.AsInt64()));
        case rtl::varInt64: return Value.OverwriteNumberInPlace(bftSignedInt64, Number.AsInt64());
        case rtl::varDouble: return Value.OverwriteNumberInPlace(bftDouble, Number.AsDouble());
        default: return false;
    }
}

}  // namespace

void TVOZQuery::HandParamsToProcessor() {
    TVOZSQLParams& target = *FStmtHandle->FSQLParams;
    // The values of the last run are overwritten in place: a query run many
    // times hands the same names each time.
    const int32_t count = FParams->Count();
    // (Most runs hand as many as the last: nothing to cut then.)
    if (count < target.Count()) target.Truncate(count);
    if (FHanded.size() != static_cast<size_t>(count)) FHanded.resize(static_cast<size_t>(count));
    // The names are compared only when either list may hold others than
    // at the last run: a rename or a new parameter moves the query's
    // stamp, any change of the processor's list (a new one too) its own.
    const bool namesAsHanded = FHandedNames.Params == FParams->NamesStamp() && FHandedNames.Target == target.Stamp();
    for (int32_t i = 0; i < count; ++i) {
        const db::TParam& param = FParams->Items(i);
        const bool isNull = param.IsNull();
        TVOZSQLParam* value = i < target.Count() ? target.GetValue(i) : target.AddCreated();
        const db::TFieldType type = param.DataType();
        // A value starts as a new one would, typeless, unless it is handed
        // as the same kind of value as last time: then the setter below
        // makes the type it holds already and overwrites its bytes in
        // place, as it would fill a new one.
        THandedShape& handed = FHanded[static_cast<size_t>(i)];
        const THandedShape now{static_cast<int32_t>(type), static_cast<int32_t>(param.Value().VarType()),
                               static_cast<int32_t>(value->DataType())};
        const bool asBefore = !isNull && handed.FieldType == now.FieldType && handed.VarType == now.VarType &&
                              handed.Made == now.Made;
        if (!asBefore) value->Clear(bftUnknown);
        handed = THandedShape{};
        assert(!namesAsHanded || IsWideName(param.Name(), value->Name()));
        if (!namesAsHanded && !IsWideName(param.Name(), value->Name())) value->SetName(rtl::Cp1256ToWide(param.Name()));
        if (type == db::ftUnknown) {
            if (!isNull) value->SetNull(bftUnknown);
            continue;
        }
        // NULL until a value is set; a box's NULL carries no type of its
        // own (the type a setter below makes, or none).
        value->SetNull();
        if (isNull) continue;
        switch (type) {
            case db::ftTime:
                value->SetDataAsTTime(param.AsDateTime());
                break;
            case db::ftBlob:
            case db::ftGraphic: {
                std::string bytes = param.AsBlob();
                value->SetData(bytes.data(), static_cast<int32_t>(bytes.size()), bftBlob, true);
                break;
            }
            // The processor's values are copied by whoever reads them, so a
            // text of the length it had at the last run goes over its bytes.
            case db::ftMemo:
            case db::ftFmtMemo:
                value->OverwriteSameSize(param.AsMemo());
                break;
            case db::ftWideMemo:
                value->OverwriteSameSize(param.AsWideString());
                break;
            default:
                switch (param.Value().VarType()) {
                    case rtl::varOleStr:
                    case rtl::varUString:
                        value->OverwriteSameSize(param.Value().AsWideString());
                        break;
                    case rtl::varString:
                        value->OverwriteSameSize(param.Value().AsString());
                        break;
                    default:
                        if (!(asBefore && OverwriteNumber(*value, param.Value()))) value->SetDataAsVariant(param.Value());
                        break;
                }
                break;
        }
        handed = THandedShape{now.FieldType, now.VarType, static_cast<int32_t>(value->DataType())};
    }
    FHandedNames = {FParams->NamesStamp(), target.Stamp()};
}

TVOZCursor* TVOZQuery::GetQueryCursor(bool GenHandle) {
    if (FParams->Count() > 0) HandParamsToProcessor();
    if (!GenHandle) {
        FStmtHandle->ExecuteQuery();
        return nullptr;
    }
    TVOZCursor* cursor = FStmtHandle->OpenQuery();
    if (cursor) {
        cursor->SetSettingProjection(true);
        FExternalHandle = cursor;
        FReadOnly = FStmtHandle->FReadOnly || FReadOnlyRequested || (Database() && Database()->ReadOnly());
    }
    return cursor;
}

void TVOZQuery::InternalRefresh() {
    if (!Active()) return;
    if (FReadOnly) {
        Close();
        Open();
        return;
    }
    TVOZDataSet::InternalRefresh();
}

// ---- master source

db::TDataSource* TVOZQuery::DataSource() const { return FDataLink->DataSource(); }

void TVOZQuery::SetDataSource(db::TDataSource* Value) {
    if (Value && IsLinkedTo(Value)) db::DatabaseError(db::SCircularDataLink, this);
    FDataLink->SetDataSource(Value);
}

void TVOZQuery::GetDetailLinkFields(std::vector<db::TField*>& MasterFields, std::vector<db::TField*>& DetailFields) {
    MasterFields.clear();
    DetailFields.clear();
    db::TDataSet* master = DataSource() ? DataSource()->DataSet() : nullptr;
    if (master == nullptr) return;
    for (int32_t i = 0; i < FParams->Count(); ++i) {
        const std::string& name = FParams->Items(i).Name();
        db::TField* masterField = master->FindField(name);
        if (masterField == nullptr) continue;
        MasterFields.push_back(masterField);
        if (db::TField* own = FindField(name)) DetailFields.push_back(own);
    }
}

void TVOZQuery::RefreshParams() {
    db::TDataSet* master = DataSource() ? DataSource()->DataSet() : nullptr;
    if (master == nullptr || !master->Active() || master->State() == db::dsSetKey) return;
    DisableControls();
    try {
        Close();
        Open();
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

// ---- provider operations

void TVOZQuery::PSSetParams(const db::TParams& AParams) {
    if (AParams.Count() > 0) FParams->Assign(AParams);
    Close();
}

void TVOZQuery::PSSetCommandText(const std::u16string& CommandText) {
    if (!CommandText.empty()) FSQL->SetText(CommandText);
}

std::string TVOZQuery::PSGetTableName() const { return db::GetTableNameFromSQL(rtl::WideToCp1256(FSQL->Text())); }

std::unique_ptr<db::TIndexDefs> TVOZQuery::PSGetDefaultOrder() {
    return db::GetIndexForOrderBy(rtl::WideToCp1256(FSQL->Text()), *this);
}

int64_t TVOZQuery::ExecuteStatementFor(TVOZDataSet& Origin, const std::u16string& SQL, const db::TParams* Params) {
    TVOZQuery query;
    query.SetDatabaseName(Origin.DatabaseName());
    query.SetSessionName(Origin.SessionName());
    query.SetInMemory(Origin.InMemory());
    query.SQL().SetText(SQL);
    // The text's own parameters take the values of those of the same name.
    if (Params) query.Params().AssignValues(*Params);
    query.ExecSQL();
    return query.RowsAffected();
}

}  // namespace voz
