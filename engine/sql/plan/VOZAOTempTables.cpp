#include "engine/sql/plan/VOZAOTempTables.h"

#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypes.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

TVOZSelectLockRetries& Retries() {
    static TVOZSelectLockRetries retries;
    return retries;
}

}  // namespace

std::string NewTemporaryTableName(TVOZTable& Table) {
    std::string name;
    for (int32_t attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        name = rtl::WideToCp1256(GetTemporaryName(u"TEMPORARY_TABLE_"));
        Table.SetTableName(name);
        if (!Table.Exists()) return name;
    }
    throw EVOZException::Fmt(err::E10515, std::string("TEMP"), name);
}

std::string NewTemporaryIndexName() { return rtl::WideToCp1256(GetTemporaryName(u"TEMPORARY_INDEX_")); }

const TVOZSelectLockRetries& SelectLockRetries() { return Retries(); }

TVOZScopedSelectLockRetries::TVOZScopedSelectLockRetries(const TVOZSelectLockRetries& Retries_)
    : FPrevious(Retries()) {
    Retries() = Retries_;
}

TVOZScopedSelectLockRetries::~TVOZScopedSelectLockRetries() { Retries() = FPrevious; }

}  // namespace voz
