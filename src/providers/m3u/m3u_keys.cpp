// What the catalogue derives from an M3U entry: its digest key, stored
// stream options, kind, container extension and series parts.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <openssl/evp.h>
#include <pcre2.h>

#include <charconv>

#include "catalogue/catalogue.h"
#include "core/json.h"
#include "core/text.h"
#include "providers/m3u/m3u.h"
#include "catalogue/channel_names.h"

namespace orvane {

M3uDigest m3u_digest(std::string_view text) {
    // One fetch of the algorithm for the process, not one per entry.
    static EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    M3uDigest out{};
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), out.data(), &len, md5 ? md5 : EVP_md5(), nullptr);
    return out;
}

std::string m3u_digest_hex(const M3uDigest& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (unsigned char b : digest) {
        // Read as one 128-bit number: no leading zeros, but at least one digit.
        if (out.empty() && (b >> 4) == 0) {
            if ((b & 0x0F) != 0) out += kHex[b & 0x0F];
            continue;
        }
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    return out.empty() ? std::string("0") : out;
}

std::string m3u_digest_key(std::string_view text) { return m3u_digest_hex(m3u_digest(text)); }

std::string m3u_stream_options_json(const M3uEntry& entry, const M3uList& list) {
    Json o = Json::object();
    const auto& catchup = entry.catchup ? entry.catchup : list.catchup;
    o["catchup"] = catchup ? Json(*catchup) : Json(nullptr);
    o["catchupDays"] = entry.catchup_days ? Json(*entry.catchup_days) : Json(nullptr);
    Json headers = Json::array();
    for (const auto& [name, value] : entry.headers) headers.push_back(Json::array({name, value}));
    o["headers"] = std::move(headers);
    o["referer"] = entry.referrer ? Json(*entry.referrer) : Json(nullptr);
    o["userAgent"] = entry.user_agent ? Json(*entry.user_agent) : Json(nullptr);
    return o.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// The extension of the file an address names: the text after the last "."
// of its last path segment, with any query or fragment cut first. A segment
// without a dot, or an address without a path, has none.
std::string_view address_extension(std::string_view address) {
    std::string_view path = address.substr(0, address.find_first_of("?#"));
    if (auto scheme = path.find("://"); scheme != std::string_view::npos) {
        auto slash = path.find('/', scheme + 3);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    }
    if (auto slash = path.rfind('/'); slash != std::string_view::npos) path = path.substr(slash + 1);
    auto dot = path.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
}

}  // namespace

std::string m3u_container_ext(std::string_view address) { return std::string(address_extension(address)); }

M3uKind classify_m3u_entry(const M3uEntry& entry) {
    std::string lower = entry.address;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower.find("/movie/") != std::string::npos) return M3uKind::Movie;
    if (lower.find("/series/") != std::string::npos) return M3uKind::Episode;
    std::string_view ext = address_extension(lower);
    static constexpr std::string_view kVideo[] = {"mp4", "mkv", "avi", "mov", "m4v", "wmv", "flv", "webm"};
    for (auto v : kVideo) {
        if (ext == v) {
            if (!entry.group) return M3uKind::Movie;
            return fold_name(*entry.group).find("serie") != std::string::npos ? M3uKind::Episode : M3uKind::Movie;
        }
    }
    return M3uKind::Live;
}

namespace {

std::int64_t read_int_or(std::string_view digits, std::int64_t fallback) {
    return parse_signed_decimal(digits).value_or(fallback);
}

}  // namespace

// Unicode-aware, as titles are: \s and \d take any script's spaces and
// digits (a digit that does not read as a number gives the fallback).
M3uEpisodeMatcher::M3uEpisodeMatcher() {
    int err = 0;
    PCRE2_SIZE offset = 0;
    static constexpr char kPattern[] = R"(^(.*?)[\s\.\-_]*S(\d{1,2})\s*E(\d{1,3}))";
    auto* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED,
                               PCRE2_CASELESS | PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &err, &offset, nullptr);
    code_ = code;
    if (code) data_ = pcre2_match_data_create_from_pattern(code, nullptr);
}

M3uEpisodeMatcher::~M3uEpisodeMatcher() {
    if (data_) pcre2_match_data_free(static_cast<pcre2_match_data*>(data_));
    if (code_) pcre2_code_free(static_cast<pcre2_code*>(code_));
}

M3uSeriesParts M3uEpisodeMatcher::match(std::string_view title) const {
    M3uSeriesParts parts;
    parts.name = std::string(title);
    if (!code_ || !data_) return parts;
    auto* md = static_cast<pcre2_match_data*>(data_);
    int rc = pcre2_match(static_cast<pcre2_code*>(code_), reinterpret_cast<PCRE2_SPTR>(title.data()), title.size(), 0, 0,
                         md, nullptr);
    if (rc < 4) return parts;
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    auto group = [&](int g) { return title.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]); };
    parts.name = std::string(trim_unicode(group(1)));
    parts.season = read_int_or(group(2), 1);
    parts.episode = read_int_or(group(3), 0);
    return parts;
}

std::string m3u_copy_file_name(std::string_view playlist_id) {
    // Ids normally are UUIDs, but a restored backup can carry any text: keep
    // the name inside the folder whatever the id holds.
    std::string safe;
    bool plain = !playlist_id.empty() && playlist_id.size() <= 100;
    for (char c : playlist_id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        plain = plain && ok;
    }
    if (plain) return std::string(playlist_id) + ".m3u";
    for (char c : playlist_id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (ok && safe.size() < 40) safe += c;
    }
    // The digest keeps two different unusual ids apart.
    return safe + "_" + m3u_digest_key(playlist_id) + ".m3u";
}

}  // namespace orvane
