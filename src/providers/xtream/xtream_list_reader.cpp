/*
 * Parses an Xtream list response as a stream. read_json_list reads until a byte that is not a
 * blank shows up, skipping a UTF-8 byte order mark, and rejects an empty or HTML body. It then
 * hands those bytes, followed by the rest of the reader, to BodyStreamBuf and runs nlohmann's SAX
 * parser with ListSax. ListSax builds each element of a top-level array as one Json value, passes
 * it to the callback and drops it, so only one element is held at a time. A top-level object or
 * scalar is read without building anything, and the result reports whether the top was an array.
 */
#include "providers/xtream/xtream_list_reader.h"

#include <exception>
#include <istream>
#include <streambuf>
#include <vector>

#include "core/error.h"
#include "core/download.h"

namespace orvane {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// A 64 KiB buffered view of the body that first serves the bytes already
// read for the opening checks. A read failure ends the stream and is kept.
class BodyStreamBuf : public std::streambuf {
public:
    BodyStreamBuf(BodyReader& reader, std::string head) : reader_(reader), buffer_(std::move(head)) {
        // Reserves 64 KiB for the first refill, which resizes the buffer to that size anyway.
        if (buffer_.size() < kBufferSize) buffer_.reserve(kBufferSize);
        char* base = buffer_.data();
        setg(base, base, base + buffer_.size());
    }
    const std::optional<std::string>& io_error() const { return io_error_; }

protected:
    int_type underflow() override {
        // The buffer is refilled only once every byte in it has been handed out.
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        // After an end or a failure the reader is never asked again.
        if (io_error_ || ended_) return traits_type::eof();
        buffer_.resize(kBufferSize);
        std::size_t n = 0;
        try {
            n = reader_.read(buffer_.data(), buffer_.size());
        } catch (const std::exception& e) {
            // Kept rather than thrown through the istream: the eof makes the parser stop, and
            // read_json_list then reports this message instead of the parse error.
            io_error_ = e.what();
            return traits_type::eof();
        }
        // A read of zero bytes marks the end of the body.
        if (n == 0) {
            ended_ = true;
            return traits_type::eof();
        }
        char* base = buffer_.data();
        setg(base, base, base + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    BodyReader& reader_;
    std::string buffer_;
    std::optional<std::string> io_error_;
    bool ended_ = false;
};

// Builds each element of the top-level array, one at a time.
class ListSax : public Json::json_sax_t {
public:
    explicit ListSax(const std::function<void(Json&)>& on_element) : on_element_(on_element) {}

    bool null() override { return value(Json(nullptr)); }
    bool boolean(bool v) override { return value(Json(v)); }
    bool number_integer(number_integer_t v) override { return value(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return value(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return value(Json(v)); }
    bool string(string_t& v) override { return value(Json(std::move(v))); }
    // JSON text holds no binary values; one would be stored as null.
    bool binary(binary_t&) override { return value(Json(nullptr)); }

    bool key(string_t& k) override {
        // Keys are kept only while an element is being built.
        if (!stack_.empty()) key_ = std::move(k);
        return true;
    }

    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override {
        // The first opening bracket at depth 0 is the list itself: counted, not built; its
        // elements are.
        if (depth_ == 0) {
            top_is_array_ = true;
            depth_ = 1;
            return true;
        }
        return open(Json::array());
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    // Returning false stops the parse; the message becomes part of the invalid JSON error.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        parse_message_ = ex.what();
        return false;
    }

    bool top_is_array() const { return top_is_array_; }
    const std::optional<std::string>& parse_message() const { return parse_message_; }
    std::exception_ptr element_error() const { return element_error_; }

private:
    bool building() const { return top_is_array_ && depth_ >= 1; }

    bool value(Json v) {
        if (!building()) return true;  // a top-level value that is no array is read and ignored
        if (stack_.empty()) return true;  // a scalar element of the list is no item
        insert(std::move(v));
        return true;
    }

    // Appends inside an array or stores under the last key inside an object, and returns the new
    // slot so open can push it. A parent gets no new child until the open one closes, so the
    // pointers in stack_ stay valid.
    Json& insert(Json v) {
        Json& top = *stack_.back();
        if (top.is_array()) {
            top.push_back(std::move(v));
            return top.back();
        }
        Json& slot = top[key_];
        slot = std::move(v);
        return slot;
    }

    bool open(Json container) {
        if (depth_ == 0) {
            depth_ = 1;  // a top-level object: skipped, not built
            return true;
        }
        // depth_ also counts the top-level container.
        if (depth_ >= kMaxJsonDepth) {
            parse_message_ = JsonTooDeepError(kMaxJsonDepth).what();
            return false;
        }
        ++depth_;
        // Under a top-level object, nested containers are counted for the limit but not built.
        if (!top_is_array_) return true;
        // The first container inside the list becomes the element being built.
        if (stack_.empty()) {
            element_ = std::move(container);
            stack_.push_back(&element_);
        } else {
            stack_.push_back(&insert(std::move(container)));
        }
        return true;
    }

    bool close() {
        --depth_;
        if (stack_.empty()) return true;
        stack_.pop_back();
        if (!stack_.empty()) return true;
        // The stack emptied, so the element is complete. A callback exception is kept and stops
        // the parse; element_ is reset afterwards so the element's memory is freed before the next
        // one.
        try {
            on_element_(element_);
        } catch (...) {
            element_error_ = std::current_exception();
            return false;
        }
        element_ = Json();
        return true;
    }

    const std::function<void(Json&)>& on_element_;
    int depth_ = 0;
    bool top_is_array_ = false;
    Json element_;
    std::vector<Json*> stack_;
    std::string key_;
    std::optional<std::string> parse_message_;
    std::exception_ptr element_error_;
};

}  // namespace

ListReadResult read_json_list(BodyReader& reader, const std::function<void(Json&)>& on_element) {
    // The opening checks look at the first bytes that are not blanks; the
    // network may cut the body anywhere, so read on until one shows up.
    std::string head;
    head.reserve(kBufferSize);
    std::size_t offset = 0;
    try {
        for (;;) {
            // Bytes read so far; each pass asks only for what fits in the remaining 64 KiB.
            const std::size_t before = head.size();
            head.resize(kBufferSize);
            const std::size_t n = reader.read(head.data() + before, kBufferSize - before);
            head.resize(before + n);
            // Checked again on each pass because the mark may arrive split across reads.
            offset = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
            if (n == 0 || head.size() >= kBufferSize) break;
            bool seen = false;
            for (std::size_t i = offset; i < head.size() && !seen; ++i) seen = !is_blank(head[i]);
            // A found byte is accepted only with 3 bytes in hand, so a lone 0xEF is not taken for
            // content before the mark could be checked.
            if (seen && head.size() >= 3) break;
        }
    } catch (const std::exception& e) {
        throw Error::context("xtream read body", e);
    }
    std::size_t first = offset;
    while (first < head.size() && is_blank(head[first])) ++first;
    // Example: a body of spaces only, or just the byte order mark, ends here.
    if (first >= head.size()) throw Error("Xtream API returned an empty response");
    if (head[first] == '<') throw Error("Xtream API not found at this URL (received HTML instead of JSON)");

    // The byte order mark is cut off before parsing; buf holds its own copy, so head is freed.
    BodyStreamBuf buf(reader, head.substr(offset));
    head.clear();
    head.shrink_to_fit();
    std::istream in(&buf);
    ListSax sax(on_element);
    // Strict mode: any content after the top-level value is a parse error.
    const bool ok = Json::sax_parse(in, &sax, nlohmann::detail::input_format_t::json, true);
    // A callback error is reported first, then a read failure, then a parse error.
    if (sax.element_error()) std::rethrow_exception(sax.element_error());
    if (buf.io_error()) throw Error("Xtream API: download interrupted (" + *buf.io_error() + ")");
    if (!ok) throw Error("Xtream API returned invalid JSON: " + sax.parse_message().value_or("unexpected input"));
    return ListReadResult{sax.top_is_array()};
}

}  // namespace orvane
