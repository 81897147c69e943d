/*
 * Holds the read side of query rows, the Lunar table lookup and the SQL text helpers. TQueryRow
 * looks fields up by a case-insensitive linear search, and its typed readers turn a missing or
 * NULL field into the type's empty value: empty text, 0, 0.0 or empty bytes. TQueryLunarTable runs
 * the calendar library's SQL on the shared query and reads only its first row.
 */
#include "app/picker/ProgramData.h"

#include "calendar/Lunar.h"

namespace app {

const QVariant* TQueryRow::Find(const QString& Name) const {
    // With two fields of the same name, the one added first wins.
    for (const auto& [name, value] : FFields)
        if (name.compare(Name, Qt::CaseInsensitive) == 0) return &value;
    return nullptr;
}

QVariant TQueryRow::Value(const QString& Name) const {
    const QVariant* value = Find(Name);
    return value ? *value : QVariant();
}

bool TQueryRow::IsNull(const QString& Name) const {
    const QVariant* value = Find(Name);
    return !value || value->isNull();
}

QString TQueryRow::Str(const QString& Name) const { return IsNull(Name) ? QString() : Value(Name).toString(); }

// " 1" or "1 " fails toInt and then reads as 1 after trimming; text that is not a number gives 0.
int32_t TQueryRow::Int(const QString& Name) const {
    if (IsNull(Name)) return 0;
    bool ok = false;
    const QVariant value = Value(Name);
    const int32_t result = value.toInt(&ok);
    if (ok) return result;
    // A number stored as text with blanks around it ("1 ") still reads.
    return value.toString().trimmed().toInt();
}

double TQueryRow::Float(const QString& Name) const { return IsNull(Name) ? 0.0 : Value(Name).toDouble(); }

QByteArray TQueryRow::Bytes(const QString& Name) const {
    return IsNull(Name) ? QByteArray() : Value(Name).toByteArray();
}

std::optional<cal::TLunarDate> TQueryLunarTable::Find(uint16_t Year, uint16_t Month, uint16_t Day) const {
    const TQueryRows rows = FData.RunDefult(QString::fromStdString(cal::LunarTableSQL(Year, Month, Day)));
    // No matching row means no Lunar date, which the caller receives as an empty optional.
    if (rows.empty()) return std::nullopt;
    const TQueryRow& row = rows.front();
    return cal::TLunarDate{static_cast<uint16_t>(row.Int(QStringLiteral("GYear"))),
                           static_cast<uint16_t>(row.Int(QStringLiteral("GMonth"))),
                           static_cast<uint16_t>(row.Int(QStringLiteral("GDay")))};
}

QString SqlLines(std::initializer_list<QString> Lines) {
    QString sql;
    for (const QString& line : Lines) {
        // Lines are joined only after text exists, so {"A", "B"} gives "A\r\nB" and {"", "B"}
        // gives "B".
        if (!sql.isEmpty()) sql += QStringLiteral("\r\n");
        sql += line;
    }
    return sql;
}

QString QuotedStr(const QString& Text) {
    QString quoted = Text;
    // Each apostrophe is doubled, so O'Neil becomes 'O''Neil', and empty text becomes ''.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace app
