// The fixture of the prepared-query tests: setting a run's values, and the
// answer of a query made afresh for one run to compare a kept one with.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/engine/sql/query/QueryTestSupport.h"

namespace voz_query_test {


using TSet = std::function<void(db::TParam&)>;

inline TSet Int(int32_t v) { return [v](db::TParam& p) { p.SetAsInteger(v); }; }
inline TSet Float(double v) { return [v](db::TParam& p) { p.SetAsFloat(v); }; }
inline TSet Large(int64_t v) { return [v](db::TParam& p) { p.SetAsLargeInt(v); }; }
inline TSet Text(const char* v) { return [v](db::TParam& p) { p.SetAsString(v); }; }
inline TSet Wide(const char16_t* v) { return [v](db::TParam& p) { p.SetAsWideString(v); }; }
inline TSet Bool(bool v) { return [v](db::TParam& p) { p.SetAsBoolean(v); }; }
inline TSet Date(double v) { return [v](db::TParam& p) { p.SetAsDate(v); }; }
inline TSet Null(db::TFieldType type) {
    return [type](db::TParam& p) {
        p.SetDataType(type);
        p.Clear();
    };
}

class PreparedQueryTest : public QueryTest {
protected:
    static void SetParams(TVOZQuery& Q, const std::vector<TSet>& Values) {
        ASSERT_EQ(Q.ParamCount(), static_cast<int16_t>(Values.size()));
        for (int32_t i = 0; i < Q.ParamCount(); ++i) Values[static_cast<size_t>(i)](Q.Params().Items(i));
    }

    // The field names and rows of an open, or the error it raised.
    static std::vector<std::string> Answer(TVOZQuery& Q) {
        try {
            Q.Open();
        } catch (const rtl::Exception& e) {
            return {std::string("error: ") + e.what()};
        }
        std::string names;
        for (int32_t i = 0; i < Q.FieldCount(); ++i) names += Q.Fields()[i].FieldName() + ",";
        std::vector<std::string> answer = DataSetRows(Q);
        answer.insert(answer.begin(), names);
        Q.Close();
        return answer;
    }

    // What a query made for this one run answers.
    std::vector<std::string> FreshAnswer(const std::u16string& Text, const std::vector<TSet>& Values) {
        TVOZQuery fresh;
        fresh.SetDatabaseName("D");
        fresh.SQL().SetText(Text);
        SetParams(fresh, Values);
        return Answer(fresh);
    }


    // The rows a query made for this one run with the value P answers.
    std::vector<std::string> DataSetRowsOfFresh(const std::u16string& Text, int32_t P) {
        TVOZQuery fresh;
        fresh.SetDatabaseName("D");
        fresh.SQL().SetText(Text);
        SetParams(fresh, {Int(P)});
        fresh.Open();
        return DataSetRows(fresh);
    }
};

}  // namespace voz_query_test
