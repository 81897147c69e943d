// The table and database components of one statement.
#include "engine/sql/ddl/VOZStatementTable.h"

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypes.h"
#include "engine/sql/stmt/VOZSQLCommand.h"
#include "platform/rtl/CodePage.h"

namespace voz {

TVOZDataSet* QueryDataSet(const TVOZSQLQueryContext& Context) { return static_cast<TVOZDataSet*>(Context.Query); }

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
    const std::string session = query->SessionName();
    if (!DatabaseFileName.empty()) {
        // Parsing has refused another file unless the engine option allows
        // it; the check stands here too, since this is where a file opens.
        if (!Context.AllowOtherDatabaseFiles) throw EVOZException::Fmt(err::E30418, EngineName(DatabaseFileName));
        FDB = std::make_unique<TVOZDatabase>();
        if (TVOZDatabase* own = query->Database()) {
            FDB->SetMultiUser(own->MultiUser());
            FDB->SetDisableTempFiles(own->DisableTempFiles());
        }
        FDB->SetDatabaseFileName(EngineName(DatabaseFileName));
        FDB->SetSessionName(session);
        FDB->SetDatabaseName(EngineName(GetTemporaryName(u"ExternalDb")));
        FDB->SetPassword(EngineName(Password));
        FDB->SetSilentMode(true);
    }
    FTable = std::make_unique<TVOZTable>();
    FTable->SetSessionName(session);
    FTable->SetDatabaseName(FDB ? FDB->DatabaseName() : query->DatabaseName());
    FTable->SetTableName(EngineName(TableName));
    FTable->SetInMemory(InMemory || query->InMemory());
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
