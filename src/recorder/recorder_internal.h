#pragma once
// The recorder's pure pieces (ffmpeg command lines, file names, the user's
// folders) and what its tests reach below the face.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

class Connection;
class Statement;
struct Recording;
struct ChannelForRecording;

// Runs a prepared recordings query (parameters bound) and maps each row by
// column name; rows that cannot be read are left out.
std::vector<Recording> query_recordings(Statement& st);

// Writes a "scheduled" row with a new id for the channel's programme (lock held).
void book_recording(Connection& conn, const std::string& channel_id, const ChannelForRecording& channel,
                    const std::string& title, std::int64_t start, std::int64_t stop);

enum class Container { MpegTs, Matroska, Mp4 };

// "mkv" and "mp4" exactly; anything else records MPEG-TS.
Container container_from_setting(std::string_view setting);
std::string_view container_extension(Container container);

// The protocols ffmpeg may use to read a source: the address's own network
// scheme and what that scheme runs over. Throws Error with the user's text
// for an empty address or one that is not a network address (file:,
// concat:, pipe:, an option, a local path).
std::string source_protocol_whitelist(std::string_view source_url);

struct FfmpegRecordArgs {
    std::string source_url;
    std::optional<std::string> user_agent;
    std::optional<std::int64_t> duration_secs;
    Container container = Container::MpegTs;
    std::string output_path;
};
// The arguments after the program name for one recording (stream copy).
// Throws Error like source_protocol_whitelist for a refused source.
std::vector<std::string> ffmpeg_record_args(const FfmpegRecordArgs& args);
// The arguments that remux a finished MPEG-TS file into Matroska.
std::vector<std::string> ffmpeg_remux_args(const std::string& input, const std::string& target);

// The template with "{channel}", "{title}" and "{date}" replaced, in that order.
std::string fill_file_name_template(std::string_view templ, std::string_view channel, std::string_view title,
                                    std::string_view date);
// Local date and time of a Unix time as "%Y-%m-%d %H-%M".
std::string file_name_date(std::int64_t unix_seconds);

// The file name for a sanitised stem, its number (0: none, else " (n)") and
// extension, with the stem cut at a character boundary so the whole name
// fits in 255 bytes.
std::string numbered_file_name(std::string_view stem, int number, std::string_view extension);

// Creates the first free "stem.ext", "stem (1).ext", ... in folder with an
// exclusive create that never follows a link, and answers its path. Throws
// Error with the system's reason when no name can be created.
std::filesystem::path reserve_output_file(const std::filesystem::path& folder, std::string_view stem,
                                          std::string_view extension);

// The final state of a recording from what ffmpeg left: status and error.
struct RecordingOutcome {
    std::string status;
    std::optional<std::string> error;
};
// stopped: the recording's entry was gone before its process ended.
// exited_ok: ffmpeg ended with exit code 0 (a killed process did not).
RecordingOutcome judge_recording(bool stopped, bool exited_ok, std::uintmax_t size, std::string_view error_output);

}  // namespace orvane
