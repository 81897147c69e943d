#include "engine/sql/plan/VOZAOTempTables.h"

#include <string>
#include <string_view>

#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypes.h"
#include "platform/rtl/Random.h"

namespace voz {

namespace {

TVOZSelectLockRetries& Retries() {
    static TVOZSelectLockRetries retries;
    return retries;
}

// Prefix and a new GUID's text, made in the 8-bit names the tables go by:
// the GUID's text is ASCII, so no round trip through a wide text is needed
// (every result table of a query draws one).
std::string TemporaryName(std::string_view Prefix) {
    const std::string guid = rtl::GUIDToString(rtl::CreateGUID());
    std::string name;
    name.reserve(Prefix.size() + guid.size());
    name.append(Prefix);
    name.append(guid);
    return name;
}

}  // namespace

std::string NewTemporaryTableName(TVOZTable& Table) {
    std::string name;
    for (int32_t attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        name = TemporaryName("TEMPORARY_TABLE_");
        Table.SetTableName(name);
        if (!Table.Exists()) return name;
    }
    throw EVOZException::Fmt(err::E10515, std::string("TEMP"), name);
}

std::string NewTemporaryIndexName() { return TemporaryName("TEMPORARY_INDEX_"); }

const TVOZSelectLockRetries& SelectLockRetries() { return Retries(); }

TVOZScopedSelectLockRetries::TVOZScopedSelectLockRetries(const TVOZSelectLockRetries& Retries_)
    : FPrevious(Retries()) {
    Retries() = Retries_;
}

TVOZScopedSelectLockRetries::~TVOZScopedSelectLockRetries() { Retries() = FPrevious; }

}  // namespace voz
