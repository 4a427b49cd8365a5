// Name shaping of the importers: adult names, channel-name cleaning, folding.
#include <gtest/gtest.h>

#include "catalogue/fold_name.h"
#include "catalogue/channel_names.h"
#include "core/text.h"

namespace orvane {
namespace {

TEST(Names, AdultNames) {
    // In these cases "adult" in any case, XXX and "18+" count as adult. A bare "18", a split word
    // and "XX" do not.
    for (const char* yes : {"ADULT", "Chaînes adultes", "XXX Hot", "Films 18+", "18 ans +18+"})
        EXPECT_TRUE(is_adult_name(yes)) << yes;
    for (const char* no : {"Films 18", "Adul t", "XX", "Jeunesse"}) EXPECT_FALSE(is_adult_name(no)) << no;
}

TEST(Names, CleanChannelName) {
    struct C { std::string name; std::vector<std::string> prefixes, suffixes; std::string want; };
    // Prefixes are tried in order, each once, on the name as shortened so far. Matching is
    // case-sensitive, and empty patterns change nothing. Unicode spaces around the name are
    // trimmed.
    const C cases[] = {
        {"  FR| TF1 HD  ", {"FR|", "TF1"}, {"HD"}, ""},  // second prefix tested once, on the shortened name
        {"FR| TF1 HD", {"FR|", "FR| TF1"}, {}, "TF1 HD"},
        {"FR| TF1", {"FR| TF1"}, {}, ""},
        {"fr| TF1", {"FR|"}, {}, "fr| TF1"},
        {"   ", {}, {}, ""},
        {"\u00a0Canal\u2003", {""}, {""}, "Canal"},
        {"News HD", {}, {"hd", " HD"}, "News"},
        {"News HD", {}, {" HD", "News"}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_channel_name(c.name, c.prefixes, c.suffixes), c.want) << c.name;
}

TEST(Names, FoldName) {
    struct C { const char* in; const char* out; };
    // In these cases outer blanks, including U+3000, are trimmed while inner ones stay. ASCII
    // capitals are lowered, é, ø and ÿ lose their marks, É, Ç, æ, þ, ð and ÷ stay as they are, and
    // an invalid byte passes through unchanged.
    for (const C& c : {C{"Échec TV", "Échec tv"}, C{"  Ça  Va  ", "Ça  va"}, C{"café crème", "cafe creme"},
                       C{"smørrebrød", "smorrebrod"}, C{"æble", "æble"}, C{"TF1+1 HD", "tf1+1 hd"},
                       C{" \t\u3000 ", ""}, C{"ÿ÷þð", "y÷þð"}, C{"\xff bad", "\xff bad"}})
        EXPECT_EQ(fold_name(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace orvane
