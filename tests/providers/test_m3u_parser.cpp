// The M3U parser over real-world list shapes, and the keys and options
// derived from its entries.
#include <gtest/gtest.h>

#include "core/json.h"
#include "providers/m3u/m3u.h"

namespace orvane {
namespace {

// Fails the test unless exactly one entry was parsed, then returns the first entry; when the list
// is empty it returns a static default entry, so the caller's field checks read valid data instead
// of indexing an empty vector.
const M3uEntry& only(const M3uList& list) {
    EXPECT_EQ(list.entries.size(), 1u);
    static const M3uEntry empty;
    return list.entries.empty() ? empty : list.entries.front();
}

TEST(M3uParser, InformationLineFields) {
    // The title is the text after the last comma outside quotes. That is why the comma inside the
    // quoted tvg-name does not cut the title "TF1 HD".
    auto list = parse_m3u(
        "#EXTM3U\n"
        "#EXTINF:-1 tvg-id=\"tf1.fr\" tvg-name=\"TF1, HD\" tvg-logo=\"http://l/tf1.png\" group-title=\"France\" "
        "tvg-chno=\"+12\" catchup=\"\" catchup-source=\"?utc={utc}\" catchup-days=\"5\",TF1 HD\n"
        "http://host/live/1.ts\n");
    const auto& e = only(list);
    EXPECT_EQ(e.title, "TF1 HD");
    EXPECT_EQ(e.address, "http://host/live/1.ts");
    EXPECT_EQ(e.tvg_id, "tf1.fr");
    EXPECT_EQ(e.tvg_name, "TF1, HD");  // the quoted comma stays in the attribute
    EXPECT_EQ(e.tvg_logo, "http://l/tf1.png");
    EXPECT_EQ(e.group, "France");
    // A leading plus sign is accepted, so "+12" reads as 12.
    EXPECT_EQ(e.channel_number, 12);
    ASSERT_TRUE(e.catchup.has_value());  // empty still marks an archive
    EXPECT_EQ(*e.catchup, "");
    EXPECT_EQ(e.catchup_source, "?utc={utc}");
    EXPECT_EQ(e.catchup_days, 5);
    // User agent, referrer and headers come only from option lines, and there are none here, so
    // all three stay unset.
    EXPECT_FALSE(e.user_agent);
    EXPECT_FALSE(e.referrer);
    EXPECT_TRUE(e.headers.empty());
}

// One information line and the title, tvg-id and tvg-name it must give; nullopt stands for an
// attribute that is absent or set to an empty value.
struct TitleCase {
    const char* info;
    const char* title;
    std::optional<std::string> tvg_id;
    std::optional<std::string> tvg_name;
};

TEST(M3uParser, TitlesAndEmptyAttributes) {
    // An empty or blank title falls back to tvg-name, and then to "Sans nom"; an empty attribute
    // such as tvg-id="" reads as absent.
    const TitleCase cases[] = {
        {"#EXTINF:-1 tvg-name=\"A, B\",Real title", "Real title", std::nullopt, "A, B"},
        {"#EXTINF:-1,News, sport, weather", "weather", std::nullopt, std::nullopt},  // a comma cuts the title
        {"#EXTINF:-1 tvg-id=\"\" tvg-name=\"Fallback\",", "Fallback", std::nullopt, "Fallback"},
        {"#EXTINF:-1 tvg-id=\"\",  ", "Sans nom", std::nullopt, std::nullopt},
        {"#EXTINF:-1 tvg-id=\"x\"", "Sans nom", "x", std::nullopt},  // no comma at all
        {"#EXTINF:-1 tvg-name=Two Words,T", "T", std::nullopt, "Two"},  // unquoted value ends at a space
        {"#EXTINF:-1 TVG-NAME=\"Caps\",T", "T", std::nullopt, "Caps"},   // keys compare in lower case
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info);
        // An address line is appended so that each information line forms a complete entry.
        auto list = parse_m3u(std::string(c.info) + "\nhttp://h/s\n");
        const auto& e = only(list);
        EXPECT_EQ(e.title, c.title);
        EXPECT_EQ(e.tvg_id, c.tvg_id);
        EXPECT_EQ(e.tvg_name, c.tvg_name);
    }
}

TEST(M3uParser, AttributeScanner) {
    // The leading "-1" has no '=' and is skipped. An unquoted value runs to the next space and may
    // contain '=' and '&'. A key holding '$' is dropped, as is an empty key. Keys are lower-cased,
    // so "X.Y_z" is stored as "x.y_z".
    auto a = parse_m3u_attributes("-1 tvg-logo=http://x/l.png?a=b&c=d group-title=\"G\" bad$key=\"v\" =\"nokey\" X.Y_z=1");
    EXPECT_EQ(a["tvg-logo"], "http://x/l.png?a=b&c=d");
    EXPECT_EQ(a["group-title"], "G");
    EXPECT_EQ(a["x.y_z"], "1");
    EXPECT_EQ(a.count("bad$key"), 0u);
    EXPECT_EQ(a.count(""), 0u);
    EXPECT_EQ(a.count("-1"), 0u);
    // Only tvg-logo, group-title and x.y_z survive.
    EXPECT_EQ(a.size(), 3u);

    // A quote that is never closed takes the rest of the line, commas included.
    auto unclosed = parse_m3u_attributes("tvg-id=\"a\" tvg-name=\"open to the end, still");
    EXPECT_EQ(unclosed["tvg-name"], "open to the end, still");
    // Keys compare without case and the later value wins, so k=1 followed by K=2 leaves "2".
    auto later = parse_m3u_attributes("k=1 K=2 k2='x y'");
    EXPECT_EQ(later["k"], "2");
    EXPECT_EQ(later["k2"], "'x");  // single quotes have no meaning
}

TEST(M3uParser, ChannelNumbers) {
    // A number may have one optional sign followed by digits only, with no blanks. It must fit in
    // int64: INT64_MAX is accepted, and one more is rejected rather than wrapped.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"+12", 12}, {"-3", -3}, {"12a", std::nullopt}, {" 12", std::nullopt}, {"", std::nullopt},
        {"+", std::nullopt}, {"+-1", std::nullopt}, {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // The same text goes into tvg-chno and catchup-days, so both fields are held to the same
        // number rules.
        auto list = parse_m3u(std::string("#EXTINF:-1 tvg-chno=\"") + text + "\" catchup-days=\"" + text + "\",T\nhttp://h/s\n");
        EXPECT_EQ(only(list).channel_number, expected);
        EXPECT_EQ(only(list).catchup_days, expected);
    }
}

TEST(M3uParser, GroupsOptionsAndOrphans) {
    // Option and #EXTGRP lines gather until an address closes the entry, whether they come before
    // or after its #EXTINF. Lines end in CRLF here.
    auto list = parse_m3u(
        "#EXTM3U\r\n"
        "#EXTGRP:Sport\r\n"
        "#EXTVLCOPT: HTTP-User-Agent = Agent/1.0 \r\n"
        "#EXTINF:-1,With group\r\n"
        "#EXTVLCOPT:http-referer=http://ref/\r\n"
        "#EXTVLCOPT:http-referrer=http://ref2/\r\n"
        "#EXTVLCOPT:no-equals-sign\r\n"
        "http://h/1   \r\n"
        "#EXTINF:-1,Inherits nothing\r\n"
        "http://h/2\r\n"
        "#EXTINF:-1,Dropped: no address\r\n"
        "#EXTINF:-1 group-title=\"Own\",Second of two\r\n"
        "#EXTGRP:\r\n"
        "#EXTGRP:Ignored: group-title wins\r\n"
        "http://h/3\r\n"
        "#EXTGRP:\r\n"
        "http://h/4\r\n"
        "# a comment\r\n"
        "#EXTINF:-1,Never addressed\r\n");
    // Only h/1 to h/4 become entries. The "Dropped" information line is replaced by the next
    // #EXTINF, and the last one never gets an address.
    ASSERT_EQ(list.entries.size(), 4u);
    EXPECT_EQ(list.entries[0].group, "Sport");
    EXPECT_EQ(list.entries[0].address, "http://h/1");
    // The option key matches without regard to case, and the blanks around the key, the '=' and
    // the value are trimmed.
    EXPECT_EQ(list.entries[0].user_agent, "Agent/1.0");
    // Both spellings set the referrer, and the later line overrides the earlier one.
    EXPECT_EQ(list.entries[0].referrer, "http://ref2/");
    // Pending group and options are cleared once an entry takes its address, so the next entry
    // inherits nothing.
    EXPECT_FALSE(list.entries[1].group);
    EXPECT_FALSE(list.entries[1].user_agent);
    EXPECT_EQ(list.entries[2].title, "Second of two");
    EXPECT_EQ(list.entries[2].group, "Own");
    // An address with no information line, with an empty pending group.
    EXPECT_EQ(list.entries[3].title, "http://h/4");
    // An empty #EXTGRP gives a present but empty group, unlike entry 1, which has no group at all.
    EXPECT_EQ(list.entries[3].group, "");
    EXPECT_FALSE(list.entries[3].tvg_name);
}

TEST(M3uParser, StreamHeaders) {
    // Header pairs from KODIPROP stream_headers and from http-headers options accumulate in order.
    // Each pair splits on '&' and then on its first '=', so "X-Token=a=b" keeps the value "a=b". A
    // pair with no '=' or with an empty name is dropped.
    auto list = parse_m3u(
        "#KODIPROP:inputstream.adaptive.stream_headers=Referer=http://r/&X-Token=a=b&junk&=empty\n"
        "#EXTVLCOPT:http-headers=Origin=http://o/\n"
        // Unusable names or values that would smuggle in header lines are dropped.
        "#EXTVLCOPT:http-headers=Bad Name=v&X-Ok=ok&X-Cr=a\rInjected: 1&X\x01=v\n"
        "#EXTVLCOPT:http-user-agent=evil\rX-Injected: 1\n"
        "#EXTINF:-1,T\n"
        "http://h/s\n");
    const auto& e = only(list);
    // The explicit length of 54 keeps the embedded NUL byte in the string. Only the pair whose
    // value holds the NUL is dropped.
    auto with_nul = parse_m3u(std::string("#EXTVLCOPT:http-headers=X-Nul=a\0b&X-Fine=1\nhttp://h/s\n", 54));
    EXPECT_EQ(only(with_nul).headers, (std::vector<std::pair<std::string, std::string>>{{"X-Fine", "1"}}));
    std::vector<std::pair<std::string, std::string>> expected = {
        {"Referer", "http://r/"}, {"X-Token", "a=b"}, {"Origin", "http://o/"}, {"X-Ok", "ok"}};
    EXPECT_EQ(e.headers, expected);
    // A user agent holding a carriage return is rejected whole, not shortened, so no user agent is
    // set.
    EXPECT_FALSE(e.user_agent);
}

TEST(M3uParser, HeaderLines) {
    // Attributes on the #EXTM3U line set the guide address and catch-up defaults for the whole
    // list; this line alone produces no entries.
    auto list = parse_m3u("#EXTM3U url-tvg=\"http://g/epg.xml\" catchup=\"shift\" catchup-source=\"?s={start}\"\n");
    EXPECT_EQ(list.guide_url, "http://g/epg.xml");
    EXPECT_EQ(list.catchup, "shift");
    EXPECT_EQ(list.catchup_source, "?s={start}");
    EXPECT_TRUE(list.entries.empty());

    // x-tvg-url is used only when url-tvg is absent.
    auto fallback = parse_m3u("#EXTM3U x-tvg-url=\"http://g/alt.xml\"\n");
    EXPECT_EQ(fallback.guide_url, "http://g/alt.xml");
    auto empty = parse_m3u("#EXTM3U url-tvg=\"\" x-tvg-url=\"http://g/alt.xml\"\n");
    EXPECT_EQ(empty.guide_url, "");  // present though empty: kept

    // Each #EXTM3U line replaces all list values, so the bare second header clears all three while
    // the entry parsed before it stays.
    auto cleared = parse_m3u("#EXTM3U url-tvg=\"http://g/epg.xml\" catchup=\"\"\n#EXTINF:-1,A\nhttp://h/a\n#EXTM3U\n");
    EXPECT_FALSE(cleared.guide_url);
    EXPECT_FALSE(cleared.catchup);
    EXPECT_FALSE(cleared.catchup_source);
    EXPECT_EQ(cleared.entries.size(), 1u);
    // m3u_list_values reads only the list-level values and follows the same rule that the last
    // header wins.
    EXPECT_FALSE(m3u_list_values("#EXTM3U url-tvg=\"a\"\n#EXTM3U\n").guide_url);
    EXPECT_EQ(m3u_list_values("#EXTM3U url-tvg=\"a\"\n").guide_url, "a");
}

TEST(M3uParser, LineEndsBomAndBlanks) {
    const std::string unix_text = "#EXTM3U url-tvg=\"u\"\n#EXTINF:-1 group-title=\"G\",Name\nhttp://h/s\n";
    // Each variant adds only noise to the reference text: CRLF endings, trailing blanks, blank
    // lines, a byte-order mark, or trailing multibyte blanks with no final line feed.
    const std::string variants[] = {
        "#EXTM3U url-tvg=\"u\"\r\n#EXTINF:-1 group-title=\"G\",Name \t\r\n\r\nhttp://h/s  \r\r\n",
        "\xEF\xBB\xBF" + unix_text,
        "  \n" + unix_text + "   \n\n",
        "#EXTM3U url-tvg=\"u\"\n#EXTINF:-1 group-title=\"G\",Name\xC2\xA0\xE3\x80\x80\nhttp://h/s",  // no final line feed
    };
    auto reference = parse_m3u(unix_text);
    for (const auto& text : variants) {
        auto list = parse_m3u(text);
        EXPECT_EQ(list.guide_url, "u");
        ASSERT_EQ(list.entries.size(), 1u);
        EXPECT_EQ(list.entries[0].title, reference.entries[0].title);
        EXPECT_EQ(list.entries[0].address, reference.entries[0].address);
        EXPECT_EQ(list.entries[0].group, reference.entries[0].group);
    }
    // A lone carriage return does not end a line.
    auto lone = parse_m3u("#EXTINF:-1,A\rhttp://h/x\nhttp://h/y\n");
    ASSERT_EQ(lone.entries.size(), 1u);
    // Because the carriage return stays inside the title, the first address is swallowed into the
    // title and h/y becomes the entry's address.
    EXPECT_EQ(lone.entries[0].title, "A\rhttp://h/x");
}

TEST(M3uParser, InvalidUtf8) {
    // The group, title and address each hold bytes that are not valid UTF-8; the address also
    // starts with a valid two-byte sequence.
    std::string raw = "#EXTM3U\n#EXTINF:-1 group-title=\"Gr\xE9sil\",Cha\xEEne \xF0\x9F\n\xC3\xA9http://h/\xFF\n";
    // The raw bytes never upset the parser.
    auto as_is = parse_m3u(raw);
    ASSERT_EQ(as_is.entries.size(), 1u);
    // make_valid_utf8 rewrites the string in place. Valid sequences such as the one at the start
    // of the address are left untouched.
    make_valid_utf8(raw);
    auto list = parse_m3u(raw);
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].group, "Gr\xEF\xBF\xBDsil");
    // The cut-off four-byte start "\xF0\x9F" at the end of the title collapses into a single
    // replacement sequence.
    EXPECT_EQ(list.entries[0].title, "Cha\xEF\xBF\xBDne \xEF\xBF\xBD");
    EXPECT_EQ(list.entries[0].address, "\xC3\xA9http://h/\xEF\xBF\xBD");

    std::string valid = "d\xC3\xA9j\xC3\xA0 vu \xF0\x9F\x93\xBA";
    std::string copy = valid;
    make_valid_utf8(copy);
    EXPECT_EQ(copy, valid);
    std::string surrogate = "a\xED\xA0\x80z";  // an encoded surrogate is invalid
    make_valid_utf8(surrogate);
    // Each of the three surrogate bytes is replaced on its own, giving three replacements, unlike
    // the single one for the cut-off sequence above.
    EXPECT_EQ(surrogate, "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
}

TEST(M3uParser, StreamingMatchesWholeParse) {
    // A second #EXTM3U in mid-list changes catchup to "b", and the last address has no information
    // line, so its address serves as its title.
    const std::string text =
        "#EXTM3U catchup=\"a\"\n#EXTINF:-1,One\nhttp://h/1\n#EXTINF:-1,Two\nhttp://h/2\n#EXTM3U catchup=\"b\"\nhttp://h/3\n";
    std::vector<std::string> seen;
    // The callback receives each entry as soon as it is complete. The returned value carries only
    // the list-level values, with entries left empty.
    auto values = for_each_m3u_entry(text, [&](M3uEntry&& e) { seen.push_back(e.title); });
    EXPECT_EQ(seen, (std::vector<std::string>{"One", "Two", "http://h/3"}));
    EXPECT_EQ(values.catchup, "b");
    EXPECT_TRUE(values.entries.empty());
    EXPECT_EQ(m3u_list_values(text).catchup, "b");
}

// Expected keys computed independently: printf '%s' "<text>" | md5sum
TEST(M3uDigest, KeysWithoutLeadingZeros) {
    // The key is the lower-case hex MD5 of the text's bytes with leading zero digits dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"http://example.test/live/1.ts", "731d661b1d4ff36844b9bf8a5cd611b9"},
        {"http://example.test/live/7.ts", "d73f39f68ce303a12e0895cff856e5a"},       // md5 0d73…: 31 digits
        {"http://example.test/live/13973.ts", "f84f28d2d3a27177891e4513b001"},      // md5 0000f8…: 28 digits
        {"S\xC3\xA9ries|ma s\xC3\xA9rie", "52e0d88a599655cb59c8780b89efed2a"},      // UTF-8 bytes
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
    };
    for (const auto& [text, key] : cases) {
        EXPECT_EQ(m3u_digest_key(text), key) << text;
    }
}

TEST(M3uStreamOptions, KeyOrderAndFallbacks) {
    // The list's catchup acts as a default for an entry that has none. JSON keys come out in
    // alphabetical order, unset values as null, and headers as two-element arrays.
    M3uList list;
    list.catchup = "default";
    M3uEntry e;
    e.catchup_days = 3;
    e.headers = {{"X-A", "1"}, {"X-B", "2"}};
    e.referrer = "http://r/";
    EXPECT_EQ(m3u_stream_options_json(e, list),
              R"({"catchup":"default","catchupDays":3,"headers":[["X-A","1"],["X-B","2"]],"referer":"http://r/","userAgent":null})");
    M3uEntry own;
    // An empty catchup is still set, so it overrides the list default "default" instead of falling
    // back to it.
    own.catchup = "";
    own.user_agent = "UA";
    EXPECT_EQ(m3u_stream_options_json(own, list),
              R"({"catchup":"","catchupDays":null,"headers":[],"referer":null,"userAgent":"UA"})");
    EXPECT_EQ(m3u_stream_options_json(M3uEntry{}, M3uList{}),
              R"({"catchup":null,"catchupDays":null,"headers":[],"referer":null,"userAgent":null})");
}

TEST(M3uClassify, AddressesAndGroups) {
    struct Case {
        const char* address;
        std::optional<std::string> group;
        M3uKind kind;
    };
    // A movie or series folder in the path decides first, in any case, even over a .ts file. A
    // video extension gives Movie, unless the group contains "series" in any case or accent, which
    // gives Episode. Stream playlists, .ts files and addresses without an extension stay Live
    // whatever the group.
    const Case cases[] = {
        {"http://h/MOVIE/u/p/1.ts", std::nullopt, M3uKind::Movie},
        {"http://h/series/u/p/2.mkv", "Films", M3uKind::Episode},
        {"http://h/file.MP4", std::nullopt, M3uKind::Movie},
        {"http://h/file.mp4?token=abc", "News", M3uKind::Movie},
        {"http://h/file.mkv#frag", "S\xC3\xA9ries FR", M3uKind::Episode},
        {"http://h/file.avi", "SERIES", M3uKind::Episode},
        {"http://h/file.webm", "", M3uKind::Movie},
        {"http://h/live/index.m3u8", "S\xC3\xA9ries", M3uKind::Live},
        {"http://h/live/1.ts", std::nullopt, M3uKind::Live},
        {"rtmp://h/app", std::nullopt, M3uKind::Live},
        // The extension comes from the last path segment, not from a dot in
        // the query or the host.
        {"http://h/film.mp4?token=a.b", std::nullopt, M3uKind::Movie},
        {"http://h/live/chan?file=x.mp4", std::nullopt, M3uKind::Live},
        {"http://h.mp4/live/1", std::nullopt, M3uKind::Live},
    };
    for (const auto& c : cases) {
        M3uEntry e;
        e.address = c.address;
        e.group = c.group;
        EXPECT_EQ(classify_m3u_entry(e), c.kind) << c.address;
    }
    // The extension keeps its case and excludes the query and the fragment. A last segment with no
    // dot, or an address with no path, gives "", so dots in the host never count.
    EXPECT_EQ(m3u_container_ext("http://h/a/film.MKV?x=1"), "MKV");
    EXPECT_EQ(m3u_container_ext("http://h/film.mp4?token=a.b"), "mp4");
    EXPECT_EQ(m3u_container_ext("http://h/film.mkv#t=1.5"), "mkv");
    EXPECT_EQ(m3u_container_ext("http://127.0.0.1:9/movie/u/p/123"), "");
    EXPECT_EQ(m3u_container_ext("http://h.example"), "");
    EXPECT_EQ(m3u_container_ext("noext?q"), "");
}

TEST(M3uClassify, SeriesParts) {
    // One matcher is built and reused across all titles.
    M3uEpisodeMatcher m;
    struct Case {
        const char* title;
        const char* name;
        std::int64_t season, episode;
    };
    // The first SnnEnn is used, in any case and with an optional space before E. The name is the
    // text before it, trimmed of blanks, '-', '_' and '.'. A title with no match keeps its whole
    // text, with season 1 and episode 0.
    const Case cases[] = {
        {"Breaking Bad S01E02", "Breaking Bad", 1, 2},
        {"The.Show.s3e14.1080p", "The.Show", 3, 14},
        {"Show - S10 E100", "Show", 10, 100},
        {"Show_S01E05 S02E06", "Show", 1, 5},
        {"S02E03 Pilot", "", 2, 3},
        {"No pattern here", "No pattern here", 1, 0},
        {"Arabic S\xD9\xA1" "E\xD9\xA2", "Arabic", 1, 0},  // Unicode digits match but do not read as numbers
    };
    for (const auto& c : cases) {
        auto parts = m.match(c.title);
        EXPECT_EQ(parts.name, c.name) << c.title;
        EXPECT_EQ(parts.season, c.season) << c.title;
        EXPECT_EQ(parts.episode, c.episode) << c.title;
    }
    // Multibyte letters are lowered as well as ASCII, and the result can be longer in bytes than
    // the input: the last letter grows from two bytes to three.
    EXPECT_EQ(unicode_lower("\xC3\x89T\xC3\x89 \xCE\x9F\xCE\xA3 \xC4\xB0"), "\xC3\xA9t\xC3\xA9 \xCE\xBF\xCF\x82 i\xCC\x87");
}

TEST(M3uCopyName, StaysInsideItsFolder) {
    // A well-formed id passes through unchanged, with ".m3u" appended.
    EXPECT_EQ(m3u_copy_file_name("0b6f1c2e-8d7a-4c61-9f00-123456789abc"), "0b6f1c2e-8d7a-4c61-9f00-123456789abc.m3u");
    // Ids with path separators, dot names, an empty id or a line feed must still give a plain file
    // name in the folder: no slash or backslash, no leading dot, and a ".m3u" ending.
    for (const char* id : {"../../etc/passwd", "/abs/path", "..", "", "a/b", "a\\b", "x\n.m3u", "."}) {
        std::string name = m3u_copy_file_name(id);
        EXPECT_EQ(name.find('/'), std::string::npos) << id;
        EXPECT_EQ(name.find('\\'), std::string::npos) << id;
        EXPECT_NE(name.substr(0, 1), ".") << id;
        EXPECT_EQ(name.substr(name.size() - 4), ".m3u") << id;
    }
    // Ids that differ only in their separator must not collide after the separators are replaced.
    EXPECT_NE(m3u_copy_file_name("a/b"), m3u_copy_file_name("a\\b"));
}

}  // namespace
}  // namespace orvane
