/*
 * Checks that the UTF-8 helpers agree on how to validate, repair, decode and encode text. One
 * table of repair cases drives every function, so the copying repair, the validity test, the
 * in-place repair and a decode-then-encode round trip must all yield the same bytes. Further tests
 * pin single-step decoding at an offset and the encoded bytes at the lower and upper bound of each
 * sequence length.
 */
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

// Expected outputs are built by concatenating this three-byte sequence, once per replaced subpart.
constexpr const char* R = "\xEF\xBF\xBD";  // U+FFFD

// A case is well-formed exactly when in equals out; the loop below derives every validity
// expectation from that.
struct RepairCase {
    const char* what;
    std::string in;
    std::string out;
};

// Each maximal ill-formed subpart (a prefix of a sequence that could still
// have become valid) is one U+FFFD; a byte that can start nothing is one too.
TEST(Utf8, RepairsEachMaximalSubpartOnce) {
    // Counts of R in each expected output fix the rule, e.g. the surrogate input of six bytes
    // expects six replacements while a truncated prefix before ASCII expects one.
    const RepairCase cases[] = {
        {"empty", "", ""},
        {"ASCII and NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"two to four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xBA", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xBA"},
        {"edges of the ranges", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
         "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
        {"truncated at the end", "a\xF0\x9F\x93", std::string("a") + R},
        {"truncated before ASCII", "\xE2\x82x", std::string(R) + "x"},
        {"truncated before a lead byte", "\xC3\xC3\xA9", std::string(R) + "\xC3\xA9"},
        {"truncated twice", "\xE2\x82\xE2\x82", std::string(R) + R},
        {"stray continuations", "\x80\xBF" "a", std::string(R) + R + "a"},
        {"continuation after a full sequence", "\xC3\xA9\xA9", std::string("\xC3\xA9") + R},
        {"overlong two bytes", "\xC0\xAF\xC1\xBF", std::string(R) + R + R + R},
        {"overlong three bytes", "\xE0\x80\xAF", std::string(R) + R + R},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", std::string(R) + R + R + R},
        {"surrogates", "\xED\xA0\x80\xED\xBF\xBF", std::string(R) + R + R + R + R + R},
        {"past U+10FFFF", "\xF4\x90\x80\x80", std::string(R) + R + R + R},
        {"bytes that start nothing", "\xF5\x80\xFE\xFF", std::string(R) + R + R + R},
        {"the replacement itself", R, R},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utf8_lossy(c.in), c.out);
        // make_valid_utf8 reports true when the input was already valid, so both checks share the
        // in == out expectation.
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
        std::string in_place = c.in;
        EXPECT_EQ(make_valid_utf8(in_place), c.in == c.out);
        EXPECT_EQ(in_place, c.out);
        // Decoding and encoding again gives the same repair.
        std::string encoded;
        // Feeding each decoded scalar back through append_utf8 must reproduce the lossy repair
        // byte for byte, so decoding cannot group bad bytes differently.
        for (char32_t cp : decode_utf8_lossy(c.in)) append_utf8(encoded, cp);
        EXPECT_EQ(encoded, c.out);
    }
}

TEST(Utf8, DecodesScalarValues) {
    EXPECT_EQ(decode_utf8_lossy("a\xC3\xA9\xE2\x82\xAC\xF4\x8F\xBF\xBF"),
              (std::vector<char32_t>{U'a', U'\u00E9', U'\u20AC', U'\U0010FFFF'}));
    // The two-byte truncated prefix yields one replacement, while the three surrogate bytes yield
    // three, one per byte.
    EXPECT_EQ(decode_utf8_lossy("\xE2\x82" "a\xED\xA0\x80"),
              (std::vector<char32_t>{U'\uFFFD', U'a', U'\uFFFD', U'\uFFFD', U'\uFFFD'}));

    // Three bytes of an incomplete sequence are consumed as one step of length 3 that yields the
    // replacement scalar, so a caller advancing by length skips the whole subpart.
    const Utf8Step bad = next_utf8("\xF0\x9F\x93", 0);
    EXPECT_FALSE(bad.valid);
    EXPECT_EQ(bad.length, 3u);
    EXPECT_EQ(bad.scalar, kReplacementCharacter);
    // Starting at offset 1 skips the 'x', and the four bytes that follow decode as one valid step.
    const Utf8Step good = next_utf8("x\xF0\x9F\x93\xBA", 1);
    EXPECT_TRUE(good.valid);
    EXPECT_EQ(good.length, 4u);
    EXPECT_EQ(good.scalar, U'\U0001F4FA');
}

TEST(Utf8, EncodesEachLengthAtItsBounds) {
    const std::pair<char32_t, std::string> cases[] = {
        {U'\0', std::string(1, '\0')}, {0x7F, "\x7F"},           {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},           {0x800, "\xE0\xA0\x80"},  {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [cp, bytes] : cases) {
        // The leading "x" shows that append_utf8 adds to what is already there and does not
        // overwrite it.
        std::string out = "x";
        append_utf8(out, cp);
        EXPECT_EQ(out, "x" + bytes) << std::hex << static_cast<unsigned>(cp);
    }
}

}  // namespace
}  // namespace orvane
