// The XMLTV reader over bytes: the state machine, entities, CDATA, gzip by
// magic bytes, encodings, the end-of-document rules and the error texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/error.h"
#include "epg/xmltv_reader.h"
#include "fakes/fake_server.h"

namespace orvane {
namespace {

// What one read handed over: channels and programmes in arrival order, plus whether read reported
// the document complete.
struct Collected {
    std::vector<EpgChannelItem> channels;
    std::vector<EpgProgramme> programmes;
    bool complete = false;
};

// Holds a reference, so the Collected it fills must outlive the sink.
class CollectSink : public XmltvSink {
public:
    explicit CollectSink(Collected& out) : out_(out) {}
    void channel(EpgChannelItem item) override { out_.channels.push_back(std::move(item)); }
    void programme(EpgProgramme p) override { out_.programmes.push_back(std::move(p)); }

private:
    Collected& out_;
};

// Reads a whole document; failures come back as the import's error texts.
Collected read_doc(const std::string& bytes) {
    MemorySource source(bytes);
    XmltvReader reader(source);
    Collected out;
    CollectSink sink(out);
    try {
        // open must come before read.
        reader.open();
        // read's bool result is what the tests call complete.
        out.complete = reader.read(sink);
    } catch (const XmlError& e) {
        // Markup errors become the "XMLTV parse error at byte N: …" texts the import shows.
        throw Error(xmltv_parse_error_text(e));
    } catch (const XmlEncodingError& e) {
        // Encoding errors keep their own text, for example "XMLTV encoding not supported: UTF-16".
        throw Error(e.what());
    }
    return out;
}

// Returns the error text, or "(no error)" when the document reads.
std::string error_of(const std::string& bytes) {
    try {
        read_doc(bytes);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// Adds the declaration and a closed tv root, so a well-formed body reads as complete.
std::string tv(const std::string& body) { return "<?xml version=\"1.0\"?>\n<tv>\n" + body + "\n</tv>\n"; }

// The default attributes give a one-hour programme on c1 starting at k2030 in UTC.
std::string prog(const std::string& inner, const std::string& attrs =
                                               "channel=\"c1\" start=\"20240315203000 +0000\" stop=\"20240315213000 +0000\"") {
    return "<programme " + attrs + ">" + inner + "</programme>";
}

constexpr std::int64_t k2030 = 1710534600;  // 2024-03-15 20:30:00 UTC

// Three channel elements go in and two come back, because the one with no id is dropped.
TEST(XmltvReader, ChannelsAndProgrammeFields) {
    const auto out = read_doc(tv(R"(
  <channel id="c1"><display-name lang="fr">Alpha Un</display-name><display-name>A1</display-name>
    <icon src="http://img/a.png"/><url>http://alpha</url></channel>
  <channel id="c2"></channel>
  <channel><display-name>no id</display-name></channel>
  <programme channel="c1" start="20240315203000 +0000" stop="20240315213000 +0000">
    <title lang="fr">Le Journal</title><title lang="en">The News</title>
    <sub-title>one</sub-title><sub-title>two</sub-title>
    <desc>first</desc><desc>second &amp; last</desc>
    <category>News</category><category>Info</category>
    <episode-num system="dd_progid">EP1</episode-num><episode-num system="xmltv_ns">0.1.</episode-num>
    <episode-num system="other">late</episode-num>
    <icon src="http://img/p.png"/>
    <rating system="csa"><value>-12</value></rating>
  </programme>)"));
    ASSERT_EQ(out.channels.size(), 2u);
    EXPECT_EQ(out.channels[0].id, "c1");
    EXPECT_EQ(out.channels[0].display_name, "Alpha Un");
    EXPECT_EQ(out.channels[0].icon, "http://img/a.png");
    EXPECT_EQ(out.channels[1].display_name, "c2");  // no display name: the id
    EXPECT_FALSE(out.channels[1].icon);
    ASSERT_EQ(out.programmes.size(), 1u);
    const EpgProgramme& p = out.programmes[0];
    EXPECT_EQ(p.channel_id, "c1");
    EXPECT_EQ(p.start, k2030);
    EXPECT_EQ(p.stop, k2030 + 3600);
    // Title and category keep the first occurrence, while sub-title and desc keep the last ("two"
    // and "second & last").
    EXPECT_EQ(p.title, "Le Journal");
    EXPECT_EQ(p.subtitle, "two");
    EXPECT_EQ(p.description, "second & last");
    EXPECT_EQ(p.category, "News");
    // xmltv_ns wins over the dd_progid before it, and the later "other" system does not replace
    // it.
    EXPECT_EQ(p.episode_num, "0.1.");
    EXPECT_EQ(p.icon, "http://img/p.png");
    EXPECT_EQ(p.rating, "-12");
    EXPECT_TRUE(out.complete);
}

TEST(XmltvReader, ProgrammeRules) {
    struct Case {
        const char* what;
        std::string doc;
        std::size_t programmes;
        std::function<void(const EpgProgramme&)> check;
    };
    // A case checks its programme only when it expects exactly one, since check reads
    // programmes[0].
    const std::vector<Case> cases = {
        {"empty title dropped", tv(prog("<title></title>")), 0, nullptr},
        {"no title dropped", tv(prog("<desc>x</desc>")), 0, nullptr},
        {"stop equal to start dropped", tv(prog("<title>T</title>", R"(channel="c" start="20240315203000" stop="20240315203000")")), 0, nullptr},
        {"no stop: start + 1800", tv(prog("<title>T</title>", R"(channel="c" start="20240315203000 +0000")")), 1,
         [](const EpgProgramme& p) { EXPECT_EQ(p.stop, k2030 + 1800); }},
        {"impossible date: start 0", tv(prog("<title>T</title>", R"(channel="c" start="20240230203000" stop="20240315203000")")), 1,
         [](const EpgProgramme& p) { EXPECT_EQ(p.start, 0); }},
        {"no channel attribute: empty channel id", tv(prog("<title>T</title>", R"(start="20240315203000")")), 1,
         [](const EpgProgramme& p) { EXPECT_EQ(p.channel_id, ""); }},
        {"namespace prefix read by local name", tv("<tv:programme channel=\"c\" start=\"20240315203000\"><tv:title>T</tv:title></tv:programme>"), 1,
         [](const EpgProgramme& p) { EXPECT_EQ(p.title, "T"); }},
        {"xmltv_ns replaces another system, never the reverse",
         tv(prog("<title>T</title><episode-num system=\"xmltv_ns\">1.2.</episode-num><episode-num system=\"x\">S2E3</episode-num>")), 1,
         [](const EpgProgramme& p) { EXPECT_EQ(p.episode_num, "1.2."); }},
        {"first episode number of another system kept",
         tv(prog("<title>T</title><episode-num>a</episode-num><episode-num system=\"x\">b</episode-num>")), 1,
         [](const EpgProgramme& p) { EXPECT_EQ(p.episode_num, "a"); }},
        {"CDATA replaces title and description; ignored elsewhere",
         tv(prog("<title>plain</title><title><![CDATA[A <b>&amp;</b>]]></title><desc><![CDATA[d]]></desc><category><![CDATA[c]]></category>")), 1,
         [](const EpgProgramme& p) {
             // The CDATA title replaces the earlier plain one and is kept raw: the tags and &amp;
             // inside are not decoded.
             EXPECT_EQ(p.title, "A <b>&amp;</b>");
             EXPECT_EQ(p.description, "d");
             // CDATA inside category is dropped, so the category stays absent.
             EXPECT_FALSE(p.category);
         }},
        {"text trimmed; inner elements end the text target",
         tv(prog("<title>\n   Spaced out  \n</title><desc>a<b>b</b>c</desc>")), 1,
         [](const EpgProgramme& p) {
             // Leading and trailing whitespace, newlines included, is trimmed.
             EXPECT_EQ(p.title, "Spaced out");
             EXPECT_EQ(p.description, "b");  // <b> is no listed element: its text still goes to desc
         }},
        {"undefined entity: raw text; numeric references replaced",
         tv(prog("<title>Caf&#233; &#x263A; &nbsp;x</title><desc>&#65;&lt;&gt;&quot;&apos;</desc>")), 1,
         [](const EpgProgramme& p) {
             // One undefined entity (&nbsp;) leaves the whole text raw, so even &#233; and
             // &#x263A; stay undecoded.
             EXPECT_EQ(p.title, "Caf&#233; &#x263A; &nbsp;x");
             // With only numeric and predefined entities the text is decoded: &#65; gives A, and
             // the other four give < > " '.
             EXPECT_EQ(p.description, "A<>\"'");
         }},
        {"invalid UTF-8 repaired", tv(prog("<title>bad \xff byte</title>")), 1,
         [](const EpgProgramme& p) { EXPECT_EQ(p.title, "bad \xEF\xBF\xBD byte"); }},
        {"rating value only inside rating", tv(prog("<title>T</title><value>no</value><rating><value>12</value></rating><value>after</value>")), 1,
         [](const EpgProgramme& p) { EXPECT_EQ(p.rating, "12"); }},
    };
    for (const Case& c : cases) {
        // Names the failing case in the gtest output.
        SCOPED_TRACE(c.what);
        const auto out = read_doc(c.doc);
        ASSERT_EQ(out.programmes.size(), c.programmes);
        if (c.check) c.check(out.programmes[0]);
    }
}

TEST(XmltvReader, IconsComeOnlyFromTheirOwnElement) {
    // A star rating or a rating carries its own icon: it is not the
    // programme's picture, before or after the programme's own icon.
    const std::string star = "<star-rating><value>3/5</value><icon src=\"http://img/star.png\"/></star-rating>";
    const std::string rating = "<rating system=\"csa\"><value>12</value><icon src=\"http://img/csa.png\"></icon></rating>";
    const std::string own = "<icon src=\"http://img/own.png\"/>";
    // The star-rating icon comes before the programme's own icon and still does not become the
    // programme's.
    EXPECT_EQ(read_doc(tv(prog("<title>T</title>" + star + own))).programmes[0].icon, "http://img/own.png");
    EXPECT_EQ(read_doc(tv(prog("<title>T</title>" + own + star + rating))).programmes[0].icon, "http://img/own.png");
    // Two nested icons and no direct one leave icon empty.
    EXPECT_FALSE(read_doc(tv(prog("<title>T</title>" + star + rating))).programmes[0].icon);
    // Same for a channel: an icon nested deeper is not the channel's.
    const auto ch = read_doc(tv("<channel id=\"c\"><x><icon src=\"http://img/deep.png\"/></x></channel>"));
    // An icon inside a child element of channel is ignored.
    EXPECT_FALSE(ch.channels[0].icon);
    const auto last = read_doc(tv("<channel id=\"c\"><icon src=\"a\"/><icon src=\"b\"></icon></channel>"));
    // With two direct icons, self-closing or not, the later one wins.
    EXPECT_EQ(last.channels[0].icon, "b");
}

TEST(XmltvReader, EndOfDocument) {
    const std::string body = "<channel id=\"c\"/>" + prog("<title>T</title>");
    // A channel written as an empty element is no start: nothing is handed over.
    EXPECT_TRUE(read_doc(tv(body)).channels.empty());
    // No closing tv: success, not complete.
    auto open_end = read_doc("<tv>" + prog("<title>T</title>") + "\n");
    // The programme is still delivered even though tv never closes.
    EXPECT_FALSE(open_end.complete);
    EXPECT_EQ(open_end.programmes.size(), 1u);
    // A programme still open at the end is dropped.
    auto cut = read_doc("<tv>" + prog("<title>T</title>") + "<programme channel=\"c\" start=\"20240315203000\"><title>U</title>");
    // The finished programme is kept, while "U", still open when input ends, is dropped.
    EXPECT_EQ(cut.programmes.size(), 1u);
    EXPECT_FALSE(cut.complete);
    // <tv/> is an empty element: never "complete"; <tv></tv> is.
    EXPECT_FALSE(read_doc("<tv/>").complete);
    EXPECT_TRUE(read_doc("<tv></tv>").complete);
    // One byte, and nothing at all: plain XML without elements.
    EXPECT_FALSE(read_doc("x").complete);
    EXPECT_FALSE(read_doc("").complete);
}

// Byte offsets count from 0 to the '<' of the offending tag. In "<tv><a></b></tv>" that '<' is at
// 7, and in "<tv>a < b</tv>" the bare '<' is at 6.
TEST(XmltvReader, MalformedMarkupGivesTheBytePosition) {
    struct Case {
        std::string doc;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"<tv><a></b></tv>", "XMLTV parse error at byte 7: end tag </b> does not match <a>"},
        {"<tv></tv></tv>", "XMLTV parse error at byte 9: end tag </tv> without a start tag"},
        {"<tv><programme channel=\"c", "XMLTV parse error at byte 4: unexpected end of input inside a tag"},
        {"<tv>a < b</tv>", "XMLTV parse error at byte 6: a tag without a name"},
        {"<tv><!-- never closed", "XMLTV parse error at byte 4: unexpected end of input inside a comment"},
        {"<tv><!ELEMENT x></tv>", "XMLTV parse error at byte 4: unknown markup after '<!'"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.doc), c.error) << c.doc;
    std::string deep = "<tv>";
    for (int i = 0; i < 300; ++i) deep += "<a>";
    // 300 nested a elements go past the 256-level limit.
    EXPECT_NE(error_of(deep).find("nested deeper than 256"), std::string::npos);
    // A 5000-character element name is refused.
    EXPECT_NE(error_of("<tv><" + std::string(5000, 'n') + "/></tv>").find("name is longer"), std::string::npos);
}

TEST(XmltvReader, DoctypeEntitiesAreNeverExpanded) {
    // The internal subset declares a nested entity and an external SYSTEM entity. Neither is
    // expanded or loaded, and the comment and processing instruction before the root are skipped.
    const std::string doc = R"(<?xml version="1.0"?>
<!DOCTYPE tv SYSTEM "xmltv.dtd" [
  <!ENTITY boom "BOOM">
  <!ENTITY lol2 "&boom;&boom;&boom;&boom;">
  <!ENTITY ext SYSTEM "file:///etc/passwd">
]>
<!-- comment with <tags> and -- dashes -->
<?xml-stylesheet href="x"?>
<tv>)" + prog("<title>&lol2;</title><desc>&ext;</desc>") + "</tv>";
    const auto out = read_doc(doc);
    ASSERT_EQ(out.programmes.size(), 1u);
    // The reference stays in the title as literal text.
    EXPECT_EQ(out.programmes[0].title, "&lol2;");
    EXPECT_EQ(out.programmes[0].description, "&ext;");
    EXPECT_TRUE(out.complete);
}

TEST(XmltvReader, GzipIsDecidedByTheMagicBytesAlone) {
    const std::string doc = tv("<channel id=\"c\"><display-name>Zed</display-name></channel>" + prog("<title>T</title>"));
    const auto gz = read_doc(fake::gzip_bytes(doc));
    EXPECT_EQ(gz.channels.size(), 1u);
    EXPECT_EQ(gz.programmes.size(), 1u);
    EXPECT_TRUE(gz.complete);
    // Two members one after the other are read whole.
    const auto two = read_doc(fake::gzip_bytes(doc.substr(0, 40)) + fake::gzip_bytes(doc.substr(40)));
    EXPECT_EQ(two.programmes.size(), 1u);
    // Broken and cut gzip data are parse errors.
    std::string broken = fake::gzip_bytes(doc);
    // Flipping two bytes inside the deflate data gives a parse error at some byte.
    broken[20] ^= 0x55;
    broken[21] ^= 0x55;
    EXPECT_NE(error_of(broken).find("XMLTV parse error at byte"), std::string::npos);
    const std::string cut = fake::gzip_bytes(doc);
    // Dropping 12 bytes removes the 8-byte gzip trailer plus some compressed data.
    EXPECT_NE(error_of(cut.substr(0, cut.size() - 12)).find("gzip data cut short"), std::string::npos);
}

TEST(XmltvReader, DeclaredEncodings) {
    // ISO-8859-1: accented titles and a channel id holding a Latin-1 byte.
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><tv><channel id=\"t\xe9l\xe9\">"
                               "<display-name>T\xe9l\xe9 \xc0 la carte</display-name></channel>"
                               "<programme channel=\"t\xe9l\xe9\" start=\"20240315203000\"><title>\xc9t\xe9</title></programme></tv>";
    const auto l = read_doc(latin1);
    ASSERT_EQ(l.channels.size(), 1u);
    // Latin-1 bytes are turned into UTF-8 in attribute values as well as in text.
    EXPECT_EQ(l.channels[0].id, "télé");
    EXPECT_EQ(l.channels[0].display_name, "Télé À la carte");
    ASSERT_EQ(l.programmes.size(), 1u);
    EXPECT_EQ(l.programmes[0].channel_id, "télé");
    EXPECT_EQ(l.programmes[0].title, "Été");
    // Windows-1252: curly quotes and the euro sign.
    const std::string cp = "<?xml version='1.0' encoding='windows-1252' ?><tv>"
                           "<programme channel=\"c\" start=\"20240315203000\"><title>\x93Quoted\x94 \x80 5</title></programme></tv>";
    // 0x93 and 0x94 become curly quotes and 0x80 becomes the euro sign.
    EXPECT_EQ(read_doc(cp).programmes.at(0).title, "\u201CQuoted\u201D \u20AC 5");
    // US-ASCII is read; UTF-8 declared or not is read as UTF-8 (a BOM is skipped).
    EXPECT_EQ(read_doc("<?xml version=\"1.0\" encoding=\"US-ASCII\"?><tv></tv>").complete, true);
    EXPECT_EQ(read_doc("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><tv>" + prog("<title>é</title>") + "</tv>")
                  .programmes.at(0).title, "é");
    // Anything else fails with a text naming it.
    EXPECT_EQ(error_of("<?xml version=\"1.0\" encoding=\"ISO-8859-7\"?><tv></tv>"),
              "XMLTV encoding not supported: ISO-8859-7");
    // The explicit length of 10 keeps the embedded NUL bytes. The FF FE lead bytes are reported as
    // UTF-16.
    EXPECT_EQ(error_of(std::string("\xFF\xFE<\0t\0v\0>\0", 10)), "XMLTV encoding not supported: UTF-16");
}

TEST(XmltvReader, TokensAcrossBufferBoundaries) {
    // Long descriptions and many programmes cross the 64 KiB window many times.
    std::string body;
    // A 100 KiB description is longer than the 64 KiB window, so one text token spans several
    // refills.
    const std::string long_desc(100 * 1024, 'd');
    // Every 50th programme (0, 50, … 250) gets the long description. Comments grow by one dash
    // each time and hold "--" from i = 2 on, which the reader accepts.
    for (int i = 0; i < 300; ++i)
        body += prog("<title>T" + std::to_string(i) + "</title><desc>" + (i % 50 == 0 ? long_desc : "short") +
                     "</desc><!-- " + std::string(i, '-') + "x -->");
    const auto out = read_doc(tv(body));
    ASSERT_EQ(out.programmes.size(), 300u);
    EXPECT_EQ(out.programmes[299].title, "T299");
    // Programme 50 is one that carries the long description.
    EXPECT_EQ(out.programmes[50].description->size(), long_desc.size());
    EXPECT_TRUE(out.complete);
}

}  // namespace
}  // namespace orvane
