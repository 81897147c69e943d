/*
 * Implements the data queries over the engine components passed in at construction. Run closes the
 * query, replaces its text, opens it and copies every row, leaving the query open at its end.
 * Picture opens tbPic when it is closed and locates PicID in it, moving the table's current row.
 */
#include "app/picker/QueryProgramData.h"

#include "app/picker/DataSetRows.h"
#include "engine/components/table/VOZTable.h"
#include "engine/sql/query/VOZQuery.h"
#include "platform/db/Field.h"

namespace app {

TQueryRows TQueryProgramData::Run(voz::TVOZQuery& Query, const QString& Sql) {
    Query.Close();
    Query.SQL().SetText(Sql.toStdU16String());
    Query.Open();
    return ReadRows(Query);
}

TQueryRows TQueryProgramData::RunDefult(const QString& Sql) { return Run(LQryDefult, Sql); }
TQueryRows TQueryProgramData::RunEvent(const QString& Sql) { return Run(LQryEvent, Sql); }

std::optional<QByteArray> TQueryProgramData::Picture(int32_t PicID) {
    if (!LtbPic.Active()) LtbPic.Open();
    if (!LtbPic.Locate("PicID", db::Variant(PicID), 0)) return std::nullopt;
    const db::TField& pic = LtbPic.FieldByName("Pic");
    // A row whose Pic is NULL gives an empty array, unlike a missing row, which gives no value.
    if (pic.IsNull()) return QByteArray();
    const std::vector<uint8_t> bytes = pic.AsBytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace app
