/*
 * Gathers every generated table's rows and returns them in the schema's order, one entry for each
 * schema table. The occasion and calendar rows are kept until ComingEventRows has read them, and
 * only then moved in.
 */
#include "tools/gen/db/Rows.h"
#include "tools/gen/db/Schema.h"

namespace gen::db {

std::vector<TTableRows> AllRows(const TSeeds& Seeds) {
    std::vector<TTableRows> made;
    for (TTableRows& t : PlaceRows(Seeds)) made.push_back(std::move(t));
    TTableRows occasions = OccasionRows(Seeds);
    TTableRows calendar = CalendarRows(Seeds);
    made.push_back(ComingEventRows(occasions, calendar));
    made.push_back(std::move(occasions));
    made.push_back(std::move(calendar));
    for (TTableRows& t : ArtRows()) made.push_back(std::move(t));
    for (TTableRows& t : DailyRows(Seeds)) made.push_back(std::move(t));
    // In the schema's order; a table no seed fills stays empty.
    std::vector<TTableRows> out;
    for (const TTableSpec& spec : Schema()) {
        TTableRows rows{spec.Name, {}};
        // If two sources make the same table, the later one's rows replace the earlier ones; rows
        // for a table missing from the schema are dropped.
        for (TTableRows& t : made)
            if (t.Table == spec.Name) rows.Rows = std::move(t.Rows);
        out.push_back(std::move(rows));
    }
    return out;
}

}  // namespace gen::db
