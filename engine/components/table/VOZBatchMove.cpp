// TVOZTable::BatchMove: merges another engine data set's records into the
// table, matching them through one of the table's indexes.
#include <cfenv>
#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZTypes.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "platform/rtl/CaseMap.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

// Counter / Total x 100, halves to even.
int32_t Percent(int64_t Counter, int64_t Total) {
    // With no records to count (Total 0 or less) the report is already complete. Otherwise, for
    // example, Counter 3 of Total 8 gives 37.5, and Counter 1 of Total 8 gives 12.5.
    if (Total <= 0) return 100;
    const double value = static_cast<double>(Counter) * 100.0 / static_cast<double>(Total);
    const double whole = std::floor(value);
    const double fraction = value - whole;
    double rounded = whole;
    // A fraction of exactly one half goes up only from an odd whole. So 37.5 becomes 38, while
    // 12.5 stays at 12.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) rounded = whole + 1;
    // Records added on the way never take the report past its end.
    return static_cast<int32_t>(std::min(rounded, 100.0));
}

// Names match regardless of case, compared as their code page 1256 upper-case forms.
bool SameName(const std::string& A, const std::string& B) {
    return rtl::Cp1256UpperCase(A) == rtl::Cp1256UpperCase(B);
}

// Restores the controls of both data sets whatever happens.
class TControlsDisabled {
public:
    // The controls are enabled again in the reverse order they were disabled, when the guard goes
    // out of scope.
    TControlsDisabled(db::TDataSet& A, db::TDataSet& B) : FA(A), FB(B) {
        FA.DisableControls();
        FB.DisableControls();
    }
    ~TControlsDisabled() {
        FB.EnableControls();
        FA.EnableControls();
    }

private:
    db::TDataSet& FA;
    db::TDataSet& FB;
};

}  // namespace

// Returns the number of records whose insert or update failed; their lines are in FBatchMoveLog.
// Any other failure is kept until every setting below has been restored, and then raised.
int64_t TVOZTable::BatchMove(TVOZDataSet& Source, TVOZBatchMoveType MoveType,
                             const std::string& DstTableIndexNameToIdentifyEqualRecords) {
    // The log holds only this call's lines.
    FBatchMoveLog.clear();
    int64_t failed = 0;
    // Declared before everything else, so the controls come back after all the restores below,
    // including on the way out through the rethrow.
    TControlsDisabled controls(*this, Source);
    // A data set that was not active gets an empty bookmark, and an empty bookmark is never
    // returned to.
    db::TBookmark sourceMark = Source.Active() ? Source.GetBookmark() : db::TBookmark();
    db::TBookmark destMark = Active() ? GetBookmark() : db::TBookmark();
    const std::string savedIndexFieldNames = IndexFieldNames();
    const std::string savedIndexName = IndexName();
    // The master link and the index field names are saved and taken off, so that SetIndexName
    // below picks the matching index. Both are put back at the end.
    db::TDataSource* savedMaster = MasterSource();
    SetMasterSource(nullptr);
    SetIndexFieldNames("");

    // Non-null only when the source is a table component. The synchronize pass then searches it by
    // key instead of calling Locate.
    TVOZTable* sourceTable = dynamic_cast<TVOZTable*>(&Source);
    std::string destTempIndex, sourceTempIndex;
    // Lets the after handler run only once the before handler has been reached.
    bool beforeCalled = false;
    std::exception_ptr error;

    // A source field and the destination field of the same name.
    auto copyFields = [this, &Source]() {
        for (int32_t i = 0; i < Source.Fields().Count(); ++i) {
            db::TField& src = Source.Fields()[i];
            // Only fields that the destination's definitions also name are copied.
            if (!FindFieldInFieldDefs(FieldDefs(), src.FieldName())) continue;
            if (db::TField* dst = FindField(src.FieldName())) AssignField(src, *dst);
        }
    };
    // An insert or update that fails is undone, counted and logged; the
    // move goes on with the next record.
    auto store = [&](bool Insert, int64_t Counter) {
        try {
            // The member is named explicitly because the lambda's parameter Insert hides it.
            if (Insert) this->Insert();
            else Edit();
            copyFields();
            Post();
        } catch (const std::exception& e) {
            // A record left in insert or edit would still be pending when the next record is
            // stored.
            if (State() == db::dsInsert || State() == db::dsEdit) Cancel();
            ++failed;
            // For example: "Record 5 not inserted: " followed by the message.
            FBatchMoveLog += "Record " + std::to_string(Counter) + " not " + (Insert ? "inserted" : "updated") +
                             ": " + e.what() + "\r\n";
        }
    };

    // A copy over an existing table builds the new one aside and puts it
    // in place only once the move ran to its end: a failure or a stop never
    // costs the table that was there.
    const std::string finalName = FTableName;
    // True while the rows go into a table under a temporary name, which replaces the existing
    // table only when the move ends.
    bool aside = false;
    bool go = true;
    try {
        Source.Open();
        // Copy, or a destination that does not exist yet, takes the source's field and index
        // definitions.
        if (MoveType == bmtCopy || !Exists()) {
            Close();
            FieldDefs().Assign(Source.FieldDefs());
            IndexDefs().Assign(Source.IndexDefs());
            if (Exists()) {
                FTableName = rtl::WideToCp1256(GetTemporaryName(u"TEMPORARY_TABLE_"));
                aside = true;
            }
            CreateTable();
        }
        Open();
        Source.First();

        // Matching needs an index. It is the named one if given, else the primary index. Failing
        // both, it is an ascending, case-sensitive index over every field the two sets share, and
        // that index is dropped afterwards if it had to be created.
        if (MoveType != bmtCopy) {
            if (!DstTableIndexNameToIdentifyEqualRecords.empty()) {
                SetIndexName(DstTableIndexNameToIdentifyEqualRecords);
            } else {
                UpdateIndexDefs();
                std::string primary;
                for (int32_t i = 0; i < IndexDefs().Count() && primary.empty(); ++i)
                    if (IndexDefs()[i].Options() & db::ixPrimary) primary = IndexDefs()[i].Name();
                if (!primary.empty()) {
                    SetIndexName(primary);
                } else {
                    std::vector<std::string> names, asc, cases;
                    for (int32_t i = 0; i < Source.FieldDefs().Count(); ++i) {
                        const std::string& name = Source.FieldDefs()[i].Name();
                        if (!FindFieldInFieldDefs(FieldDefs(), name)) continue;
                        names.push_back(name);
                        asc.push_back("ASC");
                        cases.push_back("CASE");
                    }
                    bool created = false;
                    const std::string index = FindOrCreateIndex(names, asc, cases, created);
                    if (created) destTempIndex = index;
                    SetIndexName(index);
                }
            }
        }

        // Synchronize also counts the destination, which its second pass walks. For example, a
        // source of 100 and a destination of 50 give 150, and after the first pass Percent(100,
        // 150) reports 67.
        int64_t total = Source.RecordCount();
        if (MoveType == bmtSynchronize) total += RecordCount();
        int64_t counter = 1;
        // Set before the call, so the after handler runs even when the before handler raises.
        beforeCalled = true;
        InternalBeforeBatchMove(Source);

        // The progress handler can clear go, but the record it reported is still handled; the loop
        // stops before the next one.
        while (!Source.Eof() && go) {
            InternalOnBatchMoveProgress(Source, Percent(counter, total), go);
            bool found = false;
            if (MoveType != bmtCopy) {
                // The source's values fill the key. An index field that the source lacks gets no
                // source value.
                SetKey();
                for (int32_t i = 0; i < IndexFieldCount(); ++i) {
                    db::TField* key = GetIndexField(i);
                    if (db::TField* src = Source.FindField(key->FieldName())) AssignField(*src, *key);
                }
                found = GotoKey();
            }
            switch (MoveType) {
                case bmtAppend:
                // Copy never searches, so found stays false and every source record is inserted.
                case bmtCopy:
                    if (!found) store(true, counter);
                    break;
                case bmtAppendUpdate:
                case bmtSynchronize: store(!found, counter); break;
                case bmtUpdate:
                    if (found) store(false, counter);
                    break;
                case bmtDelete:
                    // A failed delete is not caught here: it ends the move through the outer
                    // handler.
                    if (found) Delete();
                    break;
            }
            Source.Next();
            ++counter;
        }

        // The second pass deletes every destination record that has no match in the source. It is
        // skipped when the first pass was stopped.
        if (MoveType == bmtSynchronize && go) {
            // Recounted because the first pass added rows, and counter goes on from it. For
            // example, 100 source rows plus 50 destination rows and 20 inserts give 170, and the
            // pass starts at counter 101.
            total = Source.RecordCount() + RecordCount();
            First();
            // The destination's current index, column by column.
            std::vector<std::string> names, asc, cases;
            // Direction and case are taken from the index definition whose name matches the
            // current index. A definition that lists no columns but carries the descending or
            // case-insensitive option applies it to every column.
            for (int32_t i = 0; i < IndexFieldCount(); ++i) names.push_back(GetIndexField(i)->FieldName());
            std::vector<std::string> desc, noCase;
            // Without a handle the name is empty, no definition matches, and every column stays
            // ASC and CASE.
            const std::string current = FHandle ? FHandle->IndexName() : std::string();
            UpdateIndexDefs();
            for (int32_t i = 0; i < IndexDefs().Count(); ++i) {
                const db::TIndexDef& def = IndexDefs()[i];
                if (!SameName(def.Name(), current)) continue;
                GetNamesList(&desc, def.DescFields());
                GetNamesList(&noCase, def.CaseInsFields());
                if (desc.empty() && (def.Options() & db::ixDescending)) desc = names;
                if (noCase.empty() && (def.Options() & db::ixCaseInsensitive)) noCase = names;
            }
            auto has = [](const std::vector<std::string>& List, const std::string& Name) {
                for (const std::string& item : List)
                    if (SameName(item, Name)) return true;
                return false;
            };
            for (const std::string& name : names) {
                asc.push_back(has(desc, name) ? "DESC" : "ASC");
                cases.push_back(has(noCase, name) ? "NO_CASE" : "CASE");
            }
            std::string sourceIndexName, sourceIndexFields;
            // The source table is given an index in the same columns and order, so GotoKey can
            // find a destination key in it. Its former setting is kept to be put back.
            if (sourceTable) {
                sourceIndexName = sourceTable->IndexName();
                sourceIndexFields = sourceTable->IndexFieldNames();
                bool created = false;
                const std::string index = sourceTable->FindOrCreateIndex(names, asc, cases, created);
                if (created) sourceTempIndex = index;
                sourceTable->SetIndexName(index);
            }
            std::string keyFields;
            // Field names joined by semicolons, for example "ID;NAME", as Locate takes them.
            for (const std::string& name : names) keyFields += (keyFields.empty() ? "" : ";") + name;
            while (!Eof() && go) {
                InternalOnBatchMoveProgress(Source, Percent(counter, total), go);
                bool found;
                if (sourceTable) {
                    sourceTable->SetKey();
                    for (int32_t i = 0; i < sourceTable->IndexFieldCount(); ++i) {
                        db::TField* key = sourceTable->GetIndexField(i);
                        if (db::TField* dst = FindField(key->FieldName())) AssignField(*dst, *key);
                    }
                    found = sourceTable->GotoKey();
                } else {
                    std::vector<rtl::Variant> values;
                    for (const std::string& name : names) values.push_back(FieldByName(name).AsVariant());
                    // A single-field key passes its value as is; several fields pass a variant
                    // array.
                    found = Source.Locate(keyFields, values.size() == 1 ? values[0] : rtl::Variant::Array(values), 0);
                }
                // Only a kept record is stepped past; after a delete the loop goes on from where
                // the cursor is left.
                if (found) Next();
                else Delete();
                ++counter;
            }
            if (sourceTable) {
                // Field names take precedence over the index name when the source had them.
                if (!sourceIndexFields.empty()) sourceTable->SetIndexFieldNames(sourceIndexFields);
                else sourceTable->SetIndexName(sourceIndexName);
            }
        }
        // When the move ran to its end, the old table is deleted under the final name and the new
        // one takes that name. When it was stopped, the new one is deleted and the component gets
        // its name back. Clearing aside keeps the cleanup below from deleting it.
        if (aside) {
            Close();
            if (go) {
                // A second component on the final name, with the same memory, temporary, database
                // and session settings, is used only to delete the old table.
                TVOZTable old;
                old.SetInMemory(FInMemory);
                old.SetTemporary(FTemporary);
                if (!FInMemory) old.SetDatabaseName(DatabaseName());
                old.SetSessionName(SessionName());
                old.SetTableName(finalName);
                if (old.Exists()) old.DeleteTable();
                RenameTable(finalName);
            } else {
                DeleteTable();
                FTableName = finalName;
            }
            aside = false;
            Open();
        }
    } catch (...) {
        // Held instead of raised, so that the restores below still run.
        error = std::current_exception();
    }
    // Still true only if a failure came before the swap ended. Errors while removing the copy are
    // swallowed so the original failure stays the one reported.
    if (aside) {
        // The incomplete copy goes; the table keeps its name and rows.
        try {
            Close();
            if (Exists()) DeleteTable();
        } catch (...) {
        }
        FTableName = finalName;
    }

    // The after handler, the indexes, the link and the positions come back
    // whatever happened; the first failure is the one reported.
    auto attempt = [&error](const std::function<void()>& Step) {
        try {
            Step();
        } catch (...) {
            if (!error) error = std::current_exception();
        }
    };
    if (beforeCalled) attempt([&] { InternalAfterBatchMove(Source); });
    if (Active()) {
        attempt([&] {
            if (!savedIndexFieldNames.empty()) SetIndexFieldNames(savedIndexFieldNames);
            else SetIndexName(savedIndexName);
        });
        // Marking the definitions not updated makes them be read again without the removed index.
        if (!destTempIndex.empty()) attempt([&] {
            FHandle->DeleteIndex(destTempIndex);
            IndexDefs().SetUpdated(false);
        });
    }
    attempt([&] { SetMasterSource(savedMaster); });
    // The source's temporary index is removed only if the source still has a handle to remove it
    // through.
    if (sourceTable && !sourceTempIndex.empty() && sourceTable->Handle())
        attempt([&] {
            sourceTable->Handle()->DeleteIndex(sourceTempIndex);
            sourceTable->IndexDefs().SetUpdated(false);
        });
    if (!sourceMark.empty() && Source.Active()) attempt([&] { Source.GotoBookmark(sourceMark); });
    // The destination's bookmark is used only if it is still valid, since its record may have been
    // deleted by the move.
    if (!destMark.empty() && Active() && BookmarkValid(destMark)) attempt([&] { GotoBookmark(destMark); });
    if (error) std::rethrow_exception(error);
    return failed;
}

}  // namespace voz
