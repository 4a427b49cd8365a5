// The shared JSON readers: nesting limit, repeated keys, syntax errors, and
// the lenient integer member of provider replies.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "support/deep_json.h"

namespace orvane {
namespace {

using testing::deep_json_arrays;
using testing::deep_json_objects;

std::string nested_text(int levels) {
    return std::string(static_cast<std::size_t>(levels), '[') + "1" + std::string(static_cast<std::size_t>(levels), ']');
}

TEST(JsonReaders, RefuseNestingPastTheLimitWithoutBuildingIt) {
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"arrays", deep_json_arrays()},
        {"objects", deep_json_objects()},
        {"deep member of a flat object", R"({"a":1,"b":)" + deep_json_arrays() + "}"},
        {"deep and then cut off", std::string(60000, '[')},
        {"one past the limit", nested_text(kMaxJsonDepth + 1)},
    };
    for (const auto& c : cases) {
        try {
            parse_json(c.text);
            ADD_FAILURE() << c.name << ": read";
        } catch (const JsonTooDeepError& e) {
            EXPECT_STREQ(e.what(), "JSON nested deeper than 256 levels") << c.name;
        }
        EXPECT_THROW(parse_json_refusing_repeats(c.text), JsonTooDeepError) << c.name;
        EXPECT_TRUE(parse_json_or_discarded(c.text).is_discarded()) << c.name;
    }
}

TEST(JsonReaders, ReadDocumentsUpToTheLimit) {
    Json at_limit = parse_json(nested_text(kMaxJsonDepth));
    const Json* inner = &at_limit;
    for (int i = 0; i < kMaxJsonDepth; ++i) {
        ASSERT_TRUE(inner->is_array()) << i;
        inner = &inner->at(0);
    }
    EXPECT_EQ(*inner, 1);
    // A caller may ask for less.
    EXPECT_NO_THROW(parse_json(nested_text(3), 3));
    EXPECT_THROW(parse_json(nested_text(4), 3), JsonTooDeepError);
    // Closed containers give their depth back.
    EXPECT_EQ(parse_json(R"([[[1]],[[2]],{"a":[3]}])", 3).at(2).at("a").at(0), 3);
}

TEST(JsonReaders, KeepOrderSyntaxErrorsAndRepeatedKeys) {
    EXPECT_EQ(parse_json(R"({"b":1,"a":{"z":2,"y":3}})").dump(), R"({"b":1,"a":{"z":2,"y":3}})");
    EXPECT_EQ(parse_json(R"({"a":1,"a":2})").at("a"), 2);

    try {
        parse_json_refusing_repeats(R"({"x":{"a":1,"a":2}})");
        ADD_FAILURE() << "repeated key read";
    } catch (const JsonRepeatedKeyError& e) {
        EXPECT_EQ(e.key, "a");
    }
    // The same key in sibling objects is no repeat.
    EXPECT_NO_THROW(parse_json_refusing_repeats(R"([{"a":1},{"a":2}])"));
    // A syntax error wins over a repeated key.
    EXPECT_THROW(
        {
            try {
                parse_json_refusing_repeats(R"({"a":1,"a":2)");
            } catch (const JsonRepeatedKeyError&) {
                ADD_FAILURE() << "repeat reported before the syntax error";
            }
        },
        JsonSyntaxError);

    for (const char* bad : {"", "{", "[1,]", "1 2", "nul", "\"\xff"}) {
        EXPECT_THROW(parse_json(bad), JsonSyntaxError) << bad;
        EXPECT_TRUE(parse_json_or_discarded(bad).is_discarded()) << bad;
    }
    try {
        parse_json("[1, x]");
        ADD_FAILURE();
    } catch (const JsonSyntaxError& e) {
        EXPECT_EQ(e.byte, 5u);
    }
}

TEST(JsonReaders, NoteWhereObjectsRepeatAKey) {
    auto notes_of = [](const std::vector<JsonRepeatedKey>& repeats) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& r : repeats) out.emplace_back(r.object.to_string(), r.key);
        return out;
    };
    using Notes = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* text;
        Notes notes;
    } cases[] = {
        {R"({"a":1,"b":{"x":1,"y":{}}})", {}},
        // Each object's first repeat, in the order of the text.
        {R"({"a":1,"b":{"x":1,"x":2,"y":0,"y":1},"c":[{"k":1},{"k":2,"k":3}],"a":2})",
         {{"/b", "x"}, {"/c/1", "k"}, {"", "a"}}},
        // A value replaced by a later one takes its repeats with it.
        {R"({"q":{"a":1,"a":2},"r":{"z":[{"m":1,"m":1}]},"q":{"a":3}})", {{"/r/z/0", "m"}, {"", "q"}}},
        {R"({"q":{"a":1,"a":2},"q":{"b":[{"c":1,"c":2}]}})", {{"", "q"}, {"/q/b/0", "c"}}},
        // Keys that a pointer escapes; positions in nested arrays.
        {R"({"a/b":{"~":1,"~":2}})", {{"/a~1b", "~"}}},
        {R"([[0,"s",{"x":1,"x":1}],{"":{"":1,"":2}}])", {{"/0/2", "x"}, {"/1/", ""}}},
        {R"([{"a":1,"a":1},{"a":1,"a":1}])", {{"/0", "a"}, {"/1", "a"}}},
    };
    for (const auto& c : cases) {
        const auto read = parse_json_noting_repeats(c.text);
        EXPECT_EQ(read.value, parse_json(c.text)) << c.text;
        EXPECT_EQ(notes_of(read.repeats), c.notes) << c.text;
    }
    EXPECT_THROW(parse_json_noting_repeats(R"({"a":1,"a":2)"), JsonSyntaxError);
    EXPECT_THROW(parse_json_noting_repeats(deep_json_objects()), JsonTooDeepError);

    // Places relative to a member, as a transport hands a request's arguments on.
    const auto message = parse_json_noting_repeats(
        R"({"cmd":"c","args":{"q":{"a":1,"a":2},"x":1,"x":2},"argsx":{"b":1,"b":1},"cmd":"d"})");
    EXPECT_EQ(notes_of(json_repeats_within(message.repeats, Json::json_pointer("/args"))),
              (Notes{{"/q", "a"}, {"", "x"}}));
    EXPECT_EQ(notes_of(json_repeats_within(message.repeats, Json::json_pointer("/nothing"))), Notes{});
}

TEST(JsonIntField, ReadsIntegersAndTrimmedDecimalTexts) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    const std::optional<std::int64_t> none;
    struct Case {
        const char* member;  // the member's JSON text
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"42", 42},
        {"-42", -42},
        {"9223372036854775807", kMax},
        {"-9223372036854775808", kMin},
        {"9223372036854775808", none},  // above the signed range, read as unsigned
        {"18446744073709551615", none},
        {"1.5", none},
        {"2.0", none},
        {"1e3", none},
        {"true", none},
        {"false", none},
        {"null", none},
        {"[1]", none},
        {R"({"v":1})", none},
        {R"("12")", 12},
        {R"("-7")", -7},
        {R"("+7")", 7},
        {R"(" 1 ")", 1},
        {R"("\t12\n")", 12},
        {"\"\u00a0\u3000 12\u2003\"", 12},  // Unicode blanks
        {R"("007")", 7},
        {R"("12a")", none},
        {R"("1 2")", none},
        {R"("1e3")", none},
        {R"("1.0")", none},
        {R"("0x10")", none},
        {R"("")", none},
        {R"("   ")", none},
        {R"("+")", none},
        {R"("-")", none},
        {R"(" - ")", none},
        {R"("+-1")", none},
        {R"("9223372036854775807")", kMax},
        {R"("-9223372036854775808")", kMin},
        {R"("9223372036854775808")", none},
        {R"("-9223372036854775809")", none},
    };
    for (const auto& c : cases) {
        const Json object = parse_json(std::string(R"({"k":)") + c.member + "}");
        EXPECT_EQ(json_int_field(object, "k"), c.expected) << c.member;
    }
    EXPECT_EQ(json_int_field(parse_json(R"({"k":1})"), "other"), none);
    EXPECT_EQ(json_int_field(parse_json("[1]"), "k"), none);
    EXPECT_EQ(json_int_field(Json("12"), "k"), none);
}

}  // namespace
}  // namespace orvane
