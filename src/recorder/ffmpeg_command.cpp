// The ffmpeg command lines of a recording and of its remux into Matroska.
// ffmpeg runs without a shell; the source may only be read over the network,
// so a list entry can never make it read a local file.
#include <string>

#include "core/error.h"
#include "recorder/recorder_internal.h"

namespace orvane {

namespace {

// Network schemes a recording may read, with the protocols each runs over.
struct SchemeProtocols {
    std::string_view scheme;
    std::string_view whitelist;
};
// Each allowed scheme maps to the only protocols ffmpeg may open for it, passed as
// -protocol_whitelist. "file" is not listed, so a local path is refused.
constexpr SchemeProtocols kSchemes[] = {
    {"http", "http,https,tcp,tls,crypto"},
    {"https", "http,https,tcp,tls,crypto"},
    {"rtsp", "rtsp,rtp,srtp,udp,tcp"},
    {"rtmp", "rtmp,tcp"},
    {"rtp", "rtp,udp"},
    {"udp", "udp"},
    {"mms", "mmsh,mmst,http,tcp"},
};

constexpr std::string_view kRefused =
    "Adresse de flux refusée : seules les adresses réseau (http, https, rtsp, rtmp, rtp, udp, mms) "
    "peuvent être enregistrées";

bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

}  // namespace

Container container_from_setting(std::string_view setting) {
    if (setting == "mkv") return Container::Matroska;
    if (setting == "mp4") return Container::Mp4;
    // Any other setting, the empty one included, falls back to MPEG-TS.
    return Container::MpegTs;
}

std::string_view container_extension(Container container) {
    switch (container) {
        case Container::Matroska: return "mkv";
        case Container::Mp4: return "mp4";
        case Container::MpegTs: break;
    }
    return "ts";
}

std::string source_protocol_whitelist(std::string_view source_url) {
    if (source_url.empty()) throw Error("Aucune adresse de flux à enregistrer");
    const std::size_t colon = source_url.find("://");
    if (colon == std::string_view::npos || colon == 0 || colon + 3 >= source_url.size()) throw Error(std::string(kRefused));
    std::string scheme;
    for (char c : source_url.substr(0, colon)) {
        if (!is_scheme_char(c)) throw Error(std::string(kRefused));
        // The scheme is lowercased in ASCII, so "HTTP" matches "http".
        scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    for (const auto& s : kSchemes)
        if (s.scheme == scheme) return std::string(s.whitelist);
    throw Error(std::string(kRefused));
}

std::vector<std::string> ffmpeg_record_args(const FfmpegRecordArgs& a) {
    // The address is checked first, so a refused address throws before any argument is built.
    const std::string whitelist = source_protocol_whitelist(a.source_url);
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y"};
    if (a.user_agent && !a.user_agent->empty()) {
        args.push_back("-user_agent");
        args.push_back(*a.user_agent);
    }
    // The reconnect options apply only to URLs starting with "http", which covers https.
    // -rw_timeout is in microseconds, so 15000000 is 15 seconds.
    if (a.source_url.size() >= 4 && a.source_url.compare(0, 4, "http") == 0) {
        for (const char* arg : {"-reconnect", "1", "-reconnect_streamed", "1", "-reconnect_delay_max", "5",
                                "-reconnect_on_network_error", "1", "-reconnect_on_http_error", "4xx,5xx",
                                "-rw_timeout", "15000000"})
            args.emplace_back(arg);
    }
    args.push_back("-protocol_whitelist");
    args.push_back(whitelist);
    for (const char* arg : {"-fflags", "+genpts+discardcorrupt", "-i"}) args.emplace_back(arg);
    args.push_back(a.source_url);
    // A duration of zero or less records with no limit.
    if (a.duration_secs && *a.duration_secs > 0) {
        args.push_back("-t");
        args.push_back(std::to_string(*a.duration_secs));
    }
    // -map 0 takes every input stream and copies it without re-encoding. -ignore_unknown lets
    // ffmpeg skip streams of unknown type instead of failing.
    for (const char* arg : {"-map", "0", "-ignore_unknown", "-c", "copy"}) args.emplace_back(arg);
    switch (a.container) {
        case Container::Mp4:
            // A fragmented MP4 with an empty moov stays readable while it is written.
            // aac_adtstoasc rewraps ADTS AAC, as carried in transport streams, for MP4.
            for (const char* arg : {"-movflags", "+faststart+frag_keyframe+empty_moov", "-bsf:a", "aac_adtstoasc"})
                args.emplace_back(arg);
            break;
        case Container::Matroska: break;
        case Container::MpegTs:
            // MPEG-TS is forced explicitly. Matroska gets no -f, so ffmpeg picks the format from
            // the output path's extension.
            args.emplace_back("-f");
            args.emplace_back("mpegts");
            break;
    }
    args.push_back(a.output_path);
    return args;
}

std::vector<std::string> ffmpeg_remux_args(const std::string& input, const std::string& target) {
    // Keeps the video, audio and subtitle streams. The '?' makes each map optional, so a missing
    // kind does not fail the remux, and any other stream kind is left out.
    return {"-hide_banner", "-loglevel", "error", "-y", "-i", input, "-map", "0:v?", "-map", "0:a?",
            "-map", "0:s?", "-c", "copy", target};
}

}  // namespace orvane
