/*
 * Implements the data module over an in-memory SQLite database built from kSchema in the
 * constructor. Tests add rows with Insert, Exec or AddLunarMonth. Windows send their SQL through
 * RunDefult or RunEvent, which both lead to Run: it logs the text and turns each result row into a
 * TQueryRow with the column names. Picture reads tbPic directly, without logging. SetToday fills
 * FToday: Gregorian by conversion, and Lunar through app::TQueryLunarTable built on this same
 * object.
 */
#include "tests/app/support/SqliteProgramData.h"

#include <gtest/gtest.h>

#include "calendar/Lunar.h"
#include "calendar/utSolarDate.h"

namespace apptest {

namespace {

// The program's tables with the columns the windows read.
const char* const kSchema = R"SQL(
CREATE TABLE tbMain (Year INTEGER, Month INTEGER, Day INTEGER, GYear INTEGER, GMonth INTEGER, GDay INTEGER);
CREATE TABLE tbEvent (EID INTEGER PRIMARY KEY, ETitle TEXT, EDesc TEXT, FileN INTEGER, Holiday INTEGER,
                      Day INTEGER, Month INTEGER, CType TEXT, EState TEXT);
CREATE TABLE tbPrEvent (EventID INTEGER, EDate TEXT, ETitle TEXT, EDesc TEXT, Day INTEGER);
CREATE TABLE tbMainDesign (ID INTEGER PRIMARY KEY, PHeight INTEGER, PWidth INTEGER, PLeft INTEGER, PUp INTEGER,
                           FontSize INTEGER, FontName TEXT, FontColor TEXT);
CREATE TABLE tbPic (PicID INTEGER PRIMARY KEY, Pic BLOB);
CREATE TABLE tbFiles (EID INTEGER PRIMARY KEY, ETitle TEXT, FType INTEGER, FileExe TEXT);
CREATE TABLE tbQuran (QID INTEGER PRIMARY KEY, Subject TEXT, AText TEXT, ATrans TEXT, ANum TEXT, SName TEXT, Tafsir TEXT);
CREATE TABLE tbHadis (HID INTEGER PRIMARY KEY, HTitle TEXT, Writer TEXT, WNum INTEGER, HText TEXT, HTrans TEXT, Mine TEXT);
CREATE TABLE tbAhkam (HokmID INTEGER PRIMARY KEY, QText TEXT, AText TEXT);
CREATE TABLE tbQA (QID INTEGER PRIMARY KEY, QText TEXT, AText TEXT);
CREATE TABLE tbMoshavere (MID INTEGER PRIMARY KEY, Subject TEXT, QText TEXT, Mine TEXT);
CREATE TABLE tbSokhan (SID INTEGER PRIMARY KEY, QText TEXT, Writer TEXT, Mine TEXT);
CREATE TABLE tbSire (SID INTEGER PRIMARY KEY, Subject TEXT, SText TEXT);
CREATE TABLE tbVelayat (VID INTEGER PRIMARY KEY, VText TEXT, Mine TEXT);
)SQL";

}  // namespace

// ":memory:" gives each object a database of its own, which disappears when the connection closes,
// so tests share no rows.
TSqliteProgramData::TSqliteProgramData() {
    EXPECT_EQ(sqlite3_open(":memory:", &FDb), SQLITE_OK);
    Exec(QString::fromUtf8(kSchema));
}

TSqliteProgramData::~TSqliteProgramData() { sqlite3_close(FDb); }

// sqlite3_exec runs every statement in a semicolon-separated text, which is how the whole schema
// runs in one call. On error SQLite allocates the message, which must be freed with sqlite3_free.
// The failure is recorded, but the test goes on.
void TSqliteProgramData::Exec(const QString& Sql) {
    char* error = nullptr;
    if (sqlite3_exec(FDb, Sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        ADD_FAILURE() << "SQLite: " << (error ? error : "?") << " in " << Sql.toStdString();
        sqlite3_free(error);
    }
}

// One "?" per value: three values give "INSERT INTO T VALUES (?,?,?)". With no column list, the
// values must cover the table's columns in order. If prepare fails, ASSERT_EQ returns from Insert
// at once.
void TSqliteProgramData::Insert(const QString& Table, const QVariantList& Values) {
    QStringList marks;
    for (int i = 0; i < Values.size(); ++i) marks << QStringLiteral("?");
    const QByteArray sql = QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(Table, marks.join(',')).toUtf8();
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(FDb, sql.constData(), -1, &stmt, nullptr), SQLITE_OK) << sql.constData();
    for (int i = 0; i < Values.size(); ++i) {
        const QVariant& v = Values[i];
        // Binding follows the QVariant's type: null becomes NULL, QByteArray a blob, Int or
        // LongLong an integer, Double a real, and anything else its string as UTF-8 text.
        // Parameters are numbered from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, because
        // each local buffer ends before sqlite3_step runs.
        if (v.isNull()) sqlite3_bind_null(stmt, i + 1);
        else if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = v.toByteArray();
            sqlite3_bind_blob(stmt, i + 1, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
            sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
        else if (v.typeId() == QMetaType::Double)
            sqlite3_bind_double(stmt, i + 1, v.toDouble());
        else {
            const QByteArray text = v.toString().toUtf8();
            sqlite3_bind_text(stmt, i + 1, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
    }
    // A failed step is recorded, and the statement is still finalized after it.
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(FDb);
    sqlite3_finalize(stmt);
}

app::TQueryRows TSqliteProgramData::Run(const QString& Sql, QStringList& Log) {
    // The text is logged before it is prepared, so a text that fails still counts in QueryCount.
    Log << Sql;
    app::TQueryRows rows;
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = Sql.toUtf8();
    if (sqlite3_prepare_v2(FDb, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "SQLite: " << sqlite3_errmsg(FDb) << " in " << sql.constData();
        return rows;
    }
    // Reading stops at the first result that is not a row, so an error partway through ends the
    // rows without a failure.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        app::TQueryRow row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const QString name = QString::fromUtf8(sqlite3_column_name(stmt, c));
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_NULL: row.Add(name, QVariant()); break;
            // SQLite integers are stored in the row as int.
            case SQLITE_INTEGER: row.Add(name, static_cast<int>(sqlite3_column_int64(stmt, c))); break;
            case SQLITE_FLOAT: row.Add(name, sqlite3_column_double(stmt, c)); break;
            case SQLITE_BLOB:
                row.Add(name, QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, c)),
                                         sqlite3_column_bytes(stmt, c)));
                break;
            // Text columns, and any other type, are read back as UTF-8.
            default:
                row.Add(name, QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c))));
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return rows;
}

// Gives three results: no value when no tbPic row has that PicID, an empty array when the row's
// Pic is NULL, and otherwise the blob's bytes.
std::optional<QByteArray> TSqliteProgramData::Picture(int32_t PicID) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(FDb, "SELECT Pic FROM tbPic WHERE PicID = ?", -1, &stmt, nullptr);
    sqlite3_bind_int(stmt, 1, PicID);
    std::optional<QByteArray> result;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        result = QByteArray();
        if (sqlite3_column_type(stmt, 0) != SQLITE_NULL)
            result = QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, 0)), sqlite3_column_bytes(stmt, 0));
    }
    sqlite3_finalize(stmt);
    return result;
}

void TSqliteProgramData::SetToday(uint16_t Y, uint16_t M, uint16_t D) {
    FToday.Year = Y;
    FToday.Month = M;
    FToday.Day = D;
    // gy, gm and gd start as the Solar date, and PersianToGregorian rewrites them in place. The
    // Lunar copy below is handled the same way.
    uint16_t gy = Y, gm = M, gd = D;
    cal::PersianToGregorian(gy, gm, gd);
    FToday.YearM = gy;
    FToday.MonthM = gm;
    FToday.DayM = gd;
    uint16_t ly = Y, lm = M, ld = D;
    cal::ShamsiToGhamari2(app::TQueryLunarTable(*this), ly, lm, ld);
    FToday.YearGH = ly;
    FToday.MonthGH = lm;
    FToday.DayGH = ld;
}

// Writes one tbMain row for each day of Solar month Y/M, holding the current Lunar date, then
// moves the Lunar date on. The list must not be empty, since its first length is read. Once the
// last length is reached, it is used for every later Lunar month.
void TSqliteProgramData::AddLunarMonth(uint16_t Y, uint16_t M, uint16_t LY, uint16_t LM, uint16_t LD,
                                       std::initializer_list<int> LunarMonthLengths) {
    auto length = LunarMonthLengths.begin();
    const int days = cal::DaysInMonth(cal::csPersian, Y, M);
    for (int d = 1; d <= days; ++d) {
        Insert(QStringLiteral("tbMain"), {Y, M, d, LY, LM, LD});
        // A Lunar day that reaches the current month's length starts the next month, and month 12
        // rolls over into the next year. With LD = 28 and lengths {29, 30}: day 1 gets 28, day 2
        // gets 29, and day 3 gets day 1 of month LM + 1, with 30 days now in force.
        if (LD >= *length) {
            LD = 1;
            if (++LM > 12) {
                LM = 1;
                ++LY;
            }
            if (std::next(length) != LunarMonthLengths.end()) ++length;
        } else {
            ++LD;
        }
    }
}

}  // namespace apptest
