#pragma once
// A small lenient pull reader for XML guides. It reads a byte source through
// a window that holds one token at a time, so memory stays flat whatever
// the size of the document. It delivers element starts, empty elements
// (written <a/>), ends, trimmed text and CDATA; declarations, processing
// instructions, comments and the doctype are skipped unread (no entity is
// ever declared or expanded). End tags must match their start tags.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "epg/byte_source.h"

namespace orvane {

// The byte encodings a guide may declare. Single-byte ones are turned into
// UTF-8 token by token, so error positions stay those of the document.
enum class XmlEncoding { Utf8, Latin1, Windows1252, Ascii };

// A guide in an encoding this reader cannot read.
class XmlEncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A syntax error, an encoding, a document over the limits, or a
// failure of the byte source, with the byte position in the document.
class XmlError : public std::runtime_error {
public:
    XmlError(std::uint64_t position, const std::string& what) : std::runtime_error(what), position_(position) {}
    std::uint64_t position() const { return position_; }

private:
    std::uint64_t position_;
};

enum class XmlEvent { Start, Empty, End, Text, CData, Eof };

struct XmlLimits {
    std::size_t max_depth = 256;
    std::size_t max_name = 1024;        // element and attribute names
    std::size_t max_token = 16u << 20;  // one tag, text run, comment or CDATA section
};

class XmlPullReader {
public:
    explicit XmlPullReader(ByteSource& source, XmlLimits limits = {});

    // Reads the XML declaration, if any, and answers the encoding it names.
    // Throws XmlEncodingError for an encoding this reader cannot read (UTF-16 and
    // anything but UTF-8, ISO-8859-1, Windows-1252 and US-ASCII). Called once,
    // before next(); next() calls it itself when it was not.
    XmlEncoding prepare();

    XmlEvent next();

    // Of the last Start, Empty or End event: the whole name and the part
    // after its first ':'.
    std::string_view name() const { return name_; }
    std::string_view local_name() const;
    // Of the last Start or Empty event: the value of the first attribute whose
    // local name is `local`, with references replaced; none when absent or
    // when the value is not UTF-8 or holds an undefined reference.
    std::optional<std::string> attribute(std::string_view local) const;
    // Of the last Text event: references replaced, or the raw bytes (invalid
    // UTF-8 repaired) when that fails. Of the last CData event: its content.
    std::string text() const;

    // Bytes of the document consumed so far.
    std::uint64_t position() const { return base_ + start_; }
    std::size_t depth() const { return open_starts_.size(); }

private:
    std::size_t available() const { return end_ - start_; }
    // Reads more input keeping [start_, end_); false at the end of input.
    bool fill();
    [[noreturn]] void fail(std::uint64_t at, const std::string& what) const;
    std::size_t find(std::size_t from, std::string_view pattern, const char* inside);
    std::optional<XmlEvent> read_markup();
    bool read_text();
    std::size_t scan_markup_end(std::size_t from, bool doctype, const char* inside);
    std::string to_utf8(std::string_view bytes) const;

    ByteSource& source_;
    XmlLimits limits_;
    std::vector<char> buffer_;
    std::size_t start_ = 0;  // next unread byte
    std::size_t end_ = 0;    // end of the bytes read
    std::uint64_t base_ = 0; // document position of buffer_[0]
    bool eof_ = false;
    bool prepared_ = false;
    XmlEncoding encoding_ = XmlEncoding::Utf8;
    // Names of the open elements, end to end, and where each begins: no
    // allocation per element once the document's depth was reached.
    std::string open_names_;
    std::vector<std::size_t> open_starts_;
    // The current token, valid until the next call.
    XmlEvent last_ = XmlEvent::Eof;
    std::string_view name_;
    std::string_view attrs_;
    std::string_view content_;
};

// Replaces the five predefined entities and character references. False for
// an undefined entity, a bad or unterminated reference.
bool unescape_xml(std::string_view raw, std::string& out);

}  // namespace orvane
