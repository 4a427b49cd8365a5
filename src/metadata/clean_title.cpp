// Titles as the searches want them: a provider's catalogue name without its
// tags and year, and the words of a title for comparing titles.
#include <array>

#include "catalogue/fold_name.h"
#include "core/utf8.h"
#include "metadata/metadata.h"
#include "metadata/metadata_internal.h"

namespace orvane {

namespace {

const metadata::Pattern& leading_tag() {
    // "[FR] ", "|EN| ", "FR: ", "VOD - "... Capitals only: case matters here.
    static const metadata::Pattern p(R"(^\s*(\[[^\]]*\]|\|[^|]*\||[A-Z]{2,3}\s*[:|\-])\s*)");
    return p;
}

const metadata::Pattern& release_tag() {
    static const metadata::Pattern p(
        R"((?i)[\[\(]?\b(4k|uhd|fhd|hd|sd|hdr|hdr10\+?|dv|dolby vision|hevc|h265|h264|x265|x264|2160p|1080p|720p|)"
        R"(multi|vostfr|vost|vf|vfq|vff|vo|truefrench|french|bluray|webrip|web-dl|hdrip|dvdrip|cam|ts|hdlight))"
        R"(\b[\]\)]?)");
    return p;
}

const metadata::Pattern& year_tag() {
    static const metadata::Pattern p(R"([\(\[]?\b((19|20)\d{2})\b[\)\]]?)");
    return p;
}

const metadata::Pattern& white_run() {
    static const metadata::Pattern p(R"(\s+)");
    return p;
}

const metadata::Pattern& word() {
    static const metadata::Pattern p(R"([\p{L}\p{N}]+)");
    return p;
}

bool is_edge_char(char c) { return c == ' ' || c == '-' || c == ':' || c == '|'; }

}  // namespace

CleanedTitle clean_title(std::string_view title) {
    std::string text = utf8_lossy(title);
    // The pattern is anchored at the start and used with replace_first, so at most one leading tag
    // is removed.
    text = leading_tag().replace_first(text, "");
    // Release tags are replaced by a space rather than deleted, so the words on either side stay
    // apart.
    text = release_tag().replace_all(text, " ");

    CleanedTitle out;
    // Only the first 19xx or 20xx year is taken. For example, "[FR] The.Matrix.1999.1080p" loses
    // its tag and 1080p, gives year 1999, and ends as "The Matrix". A name that is only a year,
    // like "1917", ends with an empty title.
    if (auto year = year_tag().find(text); year && year->group1) {
        out.year = text.substr(year->group1->first, year->group1->second - year->group1->first);
        text = text.substr(0, year->begin) + " " + text.substr(year->end);
    }
    for (char& c : text)
        if (c == '.' || c == '_') c = ' ';
    text = white_run().replace_all(text, " ");

    // Spaces, hyphens, colons and pipes left at either end by the removals are trimmed.
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_edge_char(text[begin])) ++begin;
    while (end > begin && is_edge_char(text[end - 1])) --end;
    out.title = text.substr(begin, end - begin);
    return out;
}

namespace metadata {

std::vector<std::string> title_tokens(std::string_view text) {
    static constexpr std::array<std::string_view, 16> kArticles = {
        "the", "an", "le", "la", "les", "l", "un", "une", "el", "los", "las", "il", "lo", "gli", "der", "das"};
    const std::string folded = fold_name(utf8_lossy(text));
    std::vector<std::string> tokens;
    std::size_t pos = 0;
    // Words are runs of letters and digits in the folded text, so apostrophes and other
    // punctuation split them.
    while (auto match = word().find(folded, pos)) {
        tokens.push_back(folded.substr(match->begin, match->end - match->begin));
        pos = match->end;
    }
    // The leading article is dropped only when another word follows, so a one-word title keeps its
    // token even when that word is an article.
    if (tokens.size() >= 2) {
        for (std::string_view article : kArticles) {
            if (tokens.front() == article) {
                tokens.erase(tokens.begin());
                break;
            }
        }
    }
    return tokens;
}

}  // namespace metadata
}  // namespace orvane
