// The table and database components of one statement.
#include "engine/sql/ddl/VOZStatementTable.h"

#include "engine/foundation/VOZExcept.h"
#include "engine/sql/stmt/VOZSQLCommand.h"
#include "platform/rtl/CodePage.h"

namespace voz {

TVOZDataSet* QueryDataSet(const TVOZSQLQueryContext& Context) { return Context.QueryDataset(); }

TVOZDatabase& QueryDatabase(const TVOZSQLQueryContext& Context) {
    TVOZDataSet* query = QueryDataSet(Context);
    if (query == nullptr || query->Database() == nullptr) throw EVOZException(err::E30482);
    return *query->Database();
}

void AddScriptFailureNote(rtl::Exception& Error, int32_t Done) {
    const std::string note = " (statement " + std::to_string(Done + 1) + " of the script failed; the " +
                             std::to_string(Done) + (Done == 1 ? " statement" : " statements") +
                             " before it keep their effects)";
    std::string message = Error.Message();
    const size_t suffix = message.rfind(" - Native error: ");
    if (suffix == std::string::npos) message += note;
    else message.insert(suffix, note);
    Error.SetMessage(message);
}

std::string EngineName(const std::u16string& Name) { return rtl::WideToCp1256(Name); }

TVOZStatementTable::TVOZStatementTable(const TVOZSQLQueryContext& Context, const std::u16string& DatabaseFileName,
                                       const std::u16string& TableName, const std::u16string& Password,
                                       bool InMemory) {
    TVOZDataSet* query = QueryDataSet(Context);
    if (query == nullptr) throw EVOZException(err::E30482);
    // Parsing has refused another file unless the engine option allows it;
    // the check stands here too, since this is where a file would open.
    if (!DatabaseFileName.empty() && !Context.AllowOtherDatabaseFiles)
        throw EVOZException::Fmt(err::E30418, EngineName(DatabaseFileName));
    TVOZSQLCommand::CreateDbAndTableComponents(query, EngineName(DatabaseFileName), EngineName(TableName), Password,
                                               InMemory, FTable, FDB);
}

TVOZStatementTable::~TVOZStatementTable() {
    // Closing may fail on a broken file; the statement's own error (if any)
    // is the one the caller sees.
    try {
        FTable->Close();
    } catch (...) {
    }
    FTable.reset();
    FDB.reset();
}

bool TVOZStatementTable::InTransaction() const {
    TVOZDatabase* database = FTable->Database();
    return database != nullptr && database->InTransaction();
}

}  // namespace voz
