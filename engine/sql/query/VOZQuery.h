// The query component: the data set through which callers run SQL. Its
// text may be a script of statements separated by semicolons; opening it
// runs the script and shows the result of the last statement as a data set,
// read-only as a rule, or live (RequestLive) when the result is one base
// table read in place: then editing, posting, inserting and deleting write
// that table. ExecSQL runs a script that returns no rows and RowsAffected
// tells how many rows it changed.
//
// The query owns a statement processor while prepared; the processor owns
// the last statement, its plan and the result table whose cursor the query
// reads. The query never frees that cursor (it is its external handle):
// closing the query releases the statement, its plan and every temporary
// table of the plan.
//
// Parameters: ":name" in the text makes a parameter of that name (unless
// ParamCheck is off); their values go to the statements as values, never
// as text, so a value cannot change what a statement does. With a master
// data source, parameters that are not bound take the master's field
// values each time the query opens, and the query reopens when the
// master's record changes.
//
// Used on the caller's thread, like every data set.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/components/dataset/VOZDataSet.h"
#include "platform/db/MasterDataLink.h"
#include "platform/db/Params.h"

namespace voz {

class TVOZQuery;
class TVOZSQLProcessor;

// The lines of the SQL text; every change calls OnChange once.
class TVOZQueryLines {
public:
    int32_t Count() const { return static_cast<int32_t>(FLines.size()); }
    const std::u16string& operator[](int32_t i) const { return FLines[static_cast<size_t>(i)]; }
    const std::vector<std::u16string>& Lines() const { return FLines; }
    // Every line followed by CR LF; made once per change of the lines (a
    // query reads it at its text change and again at its prepare).
    const std::u16string& Text() const;
    // Splits at CR LF, CR or LF.
    void SetText(const std::u16string& Value);
    void SetText(const std::string& Value);
    void Assign(const std::vector<std::u16string>& Lines);
    void Add(const std::u16string& Line);
    void Add(const std::string& Line);
    void Clear();
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

    std::function<void()> OnChange;

private:
    void Changed();
    std::vector<std::u16string> FLines;
    // Text() as of the lines now, when FTextMade; every change of the lines
    // goes through Changed, which unmakes it.
    mutable std::u16string FText;
    mutable bool FTextMade = false;
    int32_t FUpdateCount = 0;
    bool FChangedInUpdate = false;
};

// The detail link: reopens the query when its master moves.
class TVOZQueryDataLink : public db::TDetailDataLink {
public:
    explicit TVOZQueryDataLink(TVOZQuery* Query) : FQuery(Query) {}
    db::TDataSet* GetDetailDataSet() override;

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void RecordChanged(db::TField* Field) override;

private:
    TVOZQuery* FQuery;
};

class TVOZQuery : public TVOZDataSet {
public:
    explicit TVOZQuery(TVOZComponentOwner* AOwner = nullptr);
    ~TVOZQuery() override;

    // ---- the text
    TVOZQueryLines& SQL() { return *FSQL; }
    // Replaces the lines when their text differs (closing the query);
    // the same text leaves an open query open.
    void SetSQL(const std::vector<std::u16string>& Lines);
    // The text as the parameter parser returned it (kept, not run).
    const std::string& Text() const { return FText; }

    // ---- settings
    bool RequestLive() const { return FRequestLive; }
    void SetRequestLive(bool Value);
    bool ParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool Value) { FParamCheck = Value; }
    // Engine option, off by default: statements may name tables of other
    // database files (file.table, a parameter naming a file).
    bool AllowOtherDatabaseFiles() const { return FAllowOtherDatabaseFiles; }
    void SetAllowOtherDatabaseFiles(bool Value);

    // ---- parameters
    db::TParams& Params() { return *FParams; }
    void SetParamsList(const db::TParams& Value) { FParams->AssignValues(Value); }
    int16_t ParamCount() const { return static_cast<int16_t>(FParams->Count()); }
    db::TParam& ParamByName(std::string_view Value) { return FParams->ParamByName(Value); }

    // ---- preparation and running
    bool Prepared() const { return FPrepared; }
    void SetPreparedProperty(bool Value) { Value ? Prepare() : UnPrepare(); }
    void Prepare();
    void UnPrepare();
    // Runs a script that returns no rows; the query must be closed.
    void ExecSQL();
    // While prepared, the processor's count over the last run; else the
    // count captured when the statement was released (-1 for none).
    int32_t RowsAffected() const;
    TVOZSQLProcessor* StmtHandle() const { return FStmtHandle.get(); }

    // ---- master source
    db::TDataSource* DataSource() const;
    void SetDataSource(db::TDataSource* Value);
    // For each parameter, the master's field of its name (and, only then,
    // the query's field of that name when it has one).
    void GetDetailLinkFields(std::vector<db::TField*>& MasterFields, std::vector<db::TField*>& DetailFields);
    // Re-reads the master's values into the parameters and reopens.
    void RefreshParams();

    // ---- provider operations
    void PSExecute() { ExecSQL(); }
    db::TParams& PSGetParams() { return *FParams; }
    void PSSetParams(const db::TParams& AParams);
    void PSSetCommandText(const std::u16string& CommandText);
    // A data set's provider statement (TVOZDataSet::PSExecuteStatement): a
    // query of no owner on Origin's database, session and memory setting
    // runs SQL with a copy of Params and answers RowsAffected. The SQL
    // engine's start-up installs it as the data sets' runner.
    // The one table the SQL text's SELECT reads (empty for a join, a
    // derived table, another statement).
    std::string PSGetTableName() const;
    // The order the text's ORDER BY asks for, as an index definition alone
    // in a list of the caller's; nullptr without one.
    std::unique_ptr<db::TIndexDefs> PSGetDefaultOrder();
    static int64_t ExecuteStatementFor(TVOZDataSet& Origin, const std::u16string& SQL, const db::TParams* Params);

    // ---- overrides
    void Disconnect() override;
    void SetDBFlag(int32_t Flag, bool Value) override;
    TVOZCursor* CreateHandle() override;

protected:
    void InternalRefresh() override;
    std::string TableNameForMessages() const override { return "query"; }

private:
    void QueryChanged();
    void SetPrepared(bool Value);
    void FreeStatement();
    TVOZCursor* CreateCursor(bool GenHandle);
    TVOZCursor* GetQueryCursor(bool GenHandle);
    void SetParamsFromCursor();
    void HandParamsToProcessor();

    std::unique_ptr<TVOZSQLProcessor> FStmtHandle;
    std::unique_ptr<TVOZQueryLines> FSQL;
    bool FPrepared = false;
    std::unique_ptr<db::TParams> FParams;
    std::string FText;
    std::unique_ptr<TVOZQueryDataLink> FDataLink;
    int32_t FRowsAffected = -1;
    bool FRequestLive = false;
    bool FParamCheck = true;
    bool FExecSQL = false;
    bool FCheckRowsAffected = false;
    bool FAllowOtherDatabaseFiles = false;
    // What each parameter was handed to the processor as at the last run:
    // its field type, its value's kind and the engine type that made. A
    // value handed again as the same takes the new bytes in place.
    struct THandedShape {
        int32_t FieldType = -1;
        int32_t VarType = -1;
        int32_t Made = -1;
    };
    std::vector<THandedShape> FHanded;
    // The names stamps of the query's parameters and of the processor's
    // values when the names were last handed alike: while both stand, the
    // names are not compared again (asserted in debug builds).
    struct THandedNames {
        uint64_t Params = 0;
        uint64_t Target = 0;
    };
    THandedNames FHandedNames;
};

}  // namespace voz
