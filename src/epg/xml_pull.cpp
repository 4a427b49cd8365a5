/*
 * Reads an XML guide as a stream of events from a byte source held in one growable window. fill()
 * keeps the unread bytes [start_, end_) and shifts or grows the buffer, while every scan works in
 * offsets from start_ so that it survives those moves. prepare() peeks at the head for a byte
 * order mark and an encoding declaration. next() then alternates read_markup() and read_text(),
 * looping past skipped markup and blank text. The views name_, attrs_ and content_ point into the
 * window, and they are turned into UTF-8 and unescaped only when attribute() or text() asks.
 */
#include "epg/xml_pull.h"

#include <cstring>

#include "core/utf8.h"

namespace orvane {

namespace {

// The buffer's starting size, and also the slack fill() allows above limits_.max_token before it
// gives up.
constexpr std::size_t kWindow = 64 * 1024;
// How many bytes prepare() reads while looking for the declaration's closing '?>'; past it, the
// encoding stays UTF-8.
constexpr std::size_t kMaxDeclaration = 4096;

// Only the four XML whitespace characters count; no locale is consulted, so trim_xml and every
// name scan treat all other bytes as content.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim_xml(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && is_space(s[a])) ++a;
    while (b > a && is_space(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// The part after the first colon: "a:b:c" gives "b:c", and a name with no colon is its own local
// part.
std::string_view local_of(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII-only folding, so encoding names compare case-insensitively without depending on the
// locale.
std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// Windows-1252 in 0x80..0x9F; the five holes keep their C1 control, as
// browsers read them.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Names are matched whole, after the caller has trimmed them and this has folded them; an unknown
// name yields none, which prepare() turns into XmlEncodingError.
std::optional<XmlEncoding> encoding_named(std::string_view name) {
    const std::string n = lowered(name);
    if (n == "utf-8" || n == "utf8") return XmlEncoding::Utf8;
    if (n == "iso-8859-1" || n == "iso8859-1" || n == "iso_8859-1" || n == "latin1" || n == "latin-1" ||
        n == "l1" || n == "iso-ir-100" || n == "cp819" || n == "ibm819" || n == "iso_8859-1:1987")
        return XmlEncoding::Latin1;
    if (n == "windows-1252" || n == "cp1252" || n == "x-cp1252") return XmlEncoding::Windows1252;
    if (n == "us-ascii" || n == "ascii" || n == "ansi_x3.4-1968" || n == "iso646-us")
        return XmlEncoding::Ascii;
    return std::nullopt;
}

// The value of the pseudo-attribute `encoding` of a declaration's text.
std::optional<std::string_view> declared_encoding(std::string_view decl) {
    // Tries each occurrence of the word in turn; one not followed by optional spaces, '=' and a
    // quote is passed over and the search resumes after it. For `version="1.0" encoding =
    // 'latin1'` the answer is latin1; an opening quote that is never closed gives none.
    std::size_t at = 0;
    while ((at = decl.find("encoding", at)) != std::string_view::npos) {
        std::size_t i = at + 8;
        at = i;
        while (i < decl.size() && is_space(decl[i])) ++i;
        if (i >= decl.size() || decl[i] != '=') continue;
        ++i;
        while (i < decl.size() && is_space(decl[i])) ++i;
        if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) continue;
        const char quote = decl[i++];
        const std::size_t close = decl.find(quote, i);
        if (close == std::string_view::npos) return std::nullopt;
        return decl.substr(i, close - i);
    }
    return std::nullopt;
}

}  // namespace

// Copies the runs between references and replaces each '&...;' in turn. out is cleared first; on a
// false return it holds only the part decoded so far.
bool unescape_xml(std::string_view raw, std::string& out) {
    out.clear();
    out.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        const std::size_t amp = raw.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(i));
            break;
        }
        out.append(raw.substr(i, amp - i));
        // The reference ends at the first ';' after '&', so '&amp x;' is read as the name 'amp x'
        // and fails.
        const std::size_t semi = raw.find(';', amp + 1);
        if (semi == std::string_view::npos) return false;
        const std::string_view ref = raw.substr(amp + 1, semi - amp - 1);
        if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "amp") out += '&';
        else if (ref == "apos") out += '\'';
        else if (ref == "quot") out += '"';
        else if (ref.size() >= 2 && ref[0] == '#') {
            // Only a lowercase 'x' marks hex: '&#X41;' takes the decimal branch and fails on 'X'.
            const bool hex = ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            // At most eight digits keeps value within 32 bits: eight hex digits reach at most
            // 0xFFFFFFFF and eight decimal ones 99999999, and both are then refused as above
            // 0x10FFFF.
            if (digits.empty() || digits.size() > 8) return false;
            std::uint32_t value = 0;
            for (char c : digits) {
                int d;
                if (c >= '0' && c <= '9') d = c - '0';
                else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                else return false;
                value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
            }
            // Zero, surrogates and values past the last code point are refused, so append_utf8
            // only gets scalar values. For '&#xE9;', value is 14*16+9 = 233 and two UTF-8 bytes
            // are appended.
            if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
            append_utf8(out, static_cast<char32_t>(value));
        } else {
            return false;
        }
        i = semi + 1;
    }
    return true;
}

XmlPullReader::XmlPullReader(ByteSource& source, XmlLimits limits)
    : source_(source), limits_(limits), buffer_(kWindow) {}

void XmlPullReader::fail(std::uint64_t at, const std::string& what) const { throw XmlError(at, what); }

bool XmlPullReader::fill() {
    // Once end of input was seen, no further read is attempted.
    if (eof_) return false;
    // Unread bytes move to the front only when the buffer is full or more than half of it is
    // consumed; callers hold offsets from start_, which this shift keeps valid, and base_ keeps
    // position() unchanged.
    if (start_ > 0 && (end_ == buffer_.size() || start_ >= buffer_.size() / 2)) {
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        base_ += start_;
        end_ -= start_;
        start_ = 0;
    }
    // Still full after compaction means one token fills the window, so the buffer doubles up to
    // max_token + kWindow and fails there. With the defaults it grows 64 KiB, 128 KiB, and so on
    // up to 16 MiB, then to 16 MiB + 64 KiB, and the next overflow throws.
    if (end_ == buffer_.size()) {
        const std::size_t cap = limits_.max_token + kWindow;
        if (buffer_.size() >= cap)
            fail(position(), "a tag, text or comment is longer than " + std::to_string(limits_.max_token) + " bytes");
        buffer_.resize(std::min(buffer_.size() * 2, cap));
    }
    std::size_t n = 0;
    try {
        n = source_.read(buffer_.data() + end_, buffer_.size() - end_);
    } catch (const std::exception& e) {
        // A failure of the source becomes an XmlError carrying its message, placed at the end of
        // the bytes read so far.
        fail(base_ + end_, e.what());
    }
    if (n == 0) {
        eof_ = true;
        return false;
    }
    end_ += n;
    return true;
}

XmlEncoding XmlPullReader::prepare() {
    if (prepared_) return encoding_;
    prepared_ = true;
    // Five bytes are enough to recognise '<?xml'; a shorter document is taken as it is.
    while (available() < 5 && fill()) {
    }
    const auto head = [&] { return std::string_view(buffer_.data() + start_, available()); };
    // A UTF-8 byte order mark is consumed and a UTF-16 one throws. Nothing else is consumed: the
    // declaration stays in the window, and next() skips it as a processing instruction.
    if (head().substr(0, 3) == "\xEF\xBB\xBF") start_ += 3;
    if (head().substr(0, 2) == "\xFF\xFE" || head().substr(0, 2) == "\xFE\xFF")
        throw XmlEncodingError("XMLTV encoding not supported: UTF-16");
    // '<?xml' must be followed by whitespace, so a processing instruction whose name merely begins
    // with xml is not read as the declaration.
    if (head().substr(0, 5) == "<?xml" && available() >= 6 && is_space(head()[5])) {
        std::size_t close;
        // Reads on until '?>' is in the window, kMaxDeclaration bytes are held, or input ends;
        // without '?>', or without an encoding in the declaration, UTF-8 stays.
        while ((close = head().find("?>")) == std::string_view::npos && available() < kMaxDeclaration && fill()) {
        }
        if (close != std::string_view::npos) {
            if (auto name = declared_encoding(head().substr(0, close))) {
                const auto known = encoding_named(trim_xml(*name));
                if (!known)
                    throw XmlEncodingError("XMLTV encoding not supported: " + utf8_lossy(trim_xml(*name)));
                encoding_ = *known;
            }
        }
    }
    return encoding_;
}

std::size_t XmlPullReader::find(std::size_t from, std::string_view pattern, const char* inside) {
    for (;;) {
        // Rebuilt on every pass, because fill() may have moved or grown the buffer; the returned
        // offset is relative to start_.
        const std::string_view window(buffer_.data() + start_, available());
        const std::size_t at = window.find(pattern, from);
        if (at != std::string_view::npos) return at;
        // The next search restarts pattern.size() - 1 bytes before the end, enough to catch a
        // pattern split across reads: with '-->' and 10 bytes held, it resumes at 8.
        if (window.size() >= pattern.size()) from = std::max(from, window.size() - pattern.size() + 1);
        if (!fill()) fail(position(), std::string("unexpected end of input inside ") + inside);
    }
}

// The '>' that closes a tag or the doctype, skipping quoted values and, in
// the doctype, its bracketed internal subset.
std::size_t XmlPullReader::scan_markup_end(std::size_t from, bool doctype, const char* inside) {
    // The scan position, the open quote and the bracket depth persist across fills, so no byte is
    // examined twice.
    std::size_t i = from;
    char quote = 0;
    int brackets = 0;
    for (;;) {
        const char* p = buffer_.data() + start_;
        const std::size_t n = available();
        for (; i < n; ++i) {
            const char c = p[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>' && brackets == 0) {
                return i;
            } else if (doctype && c == '[') {
                ++brackets;
            } else if (doctype && c == ']' && brackets > 0) {
                --brackets;
            }
        }
        if (!fill()) fail(position(), std::string("unexpected end of input inside ") + inside);
    }
}

bool XmlPullReader::read_text() {
    // from remembers how far the window was already searched for '<'.
    std::size_t from = 0;
    std::size_t len;
    for (;;) {
        const char* p = buffer_.data() + start_;
        const void* lt = std::memchr(p + from, '<', available() - from);
        if (lt) {
            len = static_cast<const char*>(lt) - p;
            break;
        }
        from = available();
        // At the end of input the text runs to the last byte, so trailing text with no following
        // tag is still delivered.
        if (!fill()) {
            len = available();
            break;
        }
    }
    // Whitespace-only text is consumed but answers false, so next() moves on without an event.
    content_ = trim_xml(std::string_view(buffer_.data() + start_, len));
    start_ += len;
    return !content_.empty();
}

std::optional<XmlEvent> XmlPullReader::read_markup() {
    // Errors are reported at the '<' that began the markup.
    const std::uint64_t at = position();
    while (available() < 2 && fill()) {
    }
    if (available() < 2) fail(at, "unexpected end of input inside a tag");
    const auto starts_with = [&](std::string_view s) {
        while (available() < s.size() && fill()) {
        }
        return std::string_view(buffer_.data() + start_, available()).substr(0, s.size()) == s;
    };
    const char c1 = buffer_[start_ + 1];
    if (c1 == '?') {
        // Processing instructions, including the declaration that prepare() only peeked at, are
        // skipped up to '?>'.
        start_ += find(2, "?>", "a processing instruction") + 2;
        return std::nullopt;
    }
    if (c1 == '!') {
        if (starts_with("<!--")) {
            start_ += find(4, "-->", "a comment") + 3;
            return std::nullopt;
        }
        if (starts_with("<![CDATA[")) {
            const std::size_t close = find(9, "]]>", "a CDATA section");
            // CDATA content is neither trimmed nor unescaped here.
            content_ = std::string_view(buffer_.data() + start_ + 9, close - 9);
            start_ += close + 3;
            return XmlEvent::CData;
        }
        if (starts_with("<!DOCTYPE")) {
            start_ += scan_markup_end(9, true, "the doctype") + 1;
            return std::nullopt;
        }
        // Any other '<!' markup, such as an entity declaration outside a doctype, is an error.
        fail(at, "unknown markup after '<!'");
    }
    if (c1 == '/') {
        const std::size_t close = find(2, ">", "an end tag");
        // The trimmed name is compared byte for byte with the whole open name, prefix included, so
        // </a:x> does not close <b:x>.
        const std::string_view name = trim_xml(std::string_view(buffer_.data() + start_ + 2, close - 2));
        if (open_starts_.empty()) fail(at, "end tag </" + utf8_lossy(name.substr(0, 64)) + "> without a start tag");
        const std::string_view expected = std::string_view(open_names_).substr(open_starts_.back());
        if (name != expected)
            fail(at, "end tag </" + utf8_lossy(name.substr(0, 64)) + "> does not match <" +
                         utf8_lossy(expected.substr(0, 64)) + ">");
        name_ = name;
        // Cutting the name's tail off open_names_ keeps the names packed end to end without
        // freeing memory.
        open_names_.resize(open_starts_.back());
        open_starts_.pop_back();
        start_ += close + 1;
        return XmlEvent::End;
    }
    const std::size_t close = scan_markup_end(1, false, "a tag");
    const char* p = buffer_.data() + start_;
    // close >= 2 rules out '<>' (close 1), whose body then has no name. For '<a/>', close is 3 and
    // p[2] is '/', so the body is the single byte 'a'.
    const bool empty = close >= 2 && p[close - 1] == '/';
    const std::string_view body(p + 1, (empty ? close - 1 : close) - 1);
    std::size_t name_len = 0;
    while (name_len < body.size() && !is_space(body[name_len]) && body[name_len] != '/') ++name_len;
    const std::string_view name = body.substr(0, name_len);
    if (name.empty() || name[0] == '<' || name[0] == '=' || name[0] == '"' || name[0] == '\'')
        fail(at, "a tag without a name");
    if (name.size() > limits_.max_name) fail(at, "a name is longer than " + std::to_string(limits_.max_name) + " bytes");
    name_ = name;
    attrs_ = body.substr(name_len);
    start_ += close + 1;
    // An empty element is neither pushed nor counted against max_depth, so depth() after it equals
    // its parent's; after a Start, depth() counts the element itself.
    if (empty) return XmlEvent::Empty;
    if (open_starts_.size() >= limits_.max_depth)
        fail(at, "elements nested deeper than " + std::to_string(limits_.max_depth));
    open_starts_.push_back(open_names_.size());
    open_names_.append(name);
    // name_ must not point into open_names_, which may move: it stays in the window.
    return XmlEvent::Start;
}

XmlEvent XmlPullReader::next() {
    if (!prepared_) prepare();
    for (;;) {
        // Eof comes only when the window is empty and input has ended; a token cut short throws in
        // the helpers instead.
        if (available() == 0 && !fill()) return last_ = XmlEvent::Eof;
        // Skipped markup (none) and blank text fall through to the next token; last_ records which
        // kind text() must decode.
        if (buffer_[start_] == '<') {
            if (auto event = read_markup()) return last_ = *event;
        } else if (read_text()) {
            return last_ = XmlEvent::Text;
        }
    }
}

std::string_view XmlPullReader::local_name() const { return local_of(name_); }

std::string XmlPullReader::to_utf8(std::string_view bytes) const {
    // UTF-8 input is copied unchanged; its callers check its validity.
    if (encoding_ == XmlEncoding::Utf8) return std::string(bytes);
    std::string out;
    // An eighth more room covers bytes that grow into two or three UTF-8 bytes.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // Bytes below 0x80 are copied in every encoding. Latin-1, and Windows-1252 from 0xA0 up,
        // map a byte to the code point of the same value: 0xE9 becomes U+00E9, written as two
        // bytes. Under ASCII, any high byte becomes the replacement character.
        if (b < 0x80) {
            out += ch;
        } else if (encoding_ == XmlEncoding::Ascii) {
            append_utf8(out, kReplacementCharacter);
        } else if (encoding_ == XmlEncoding::Windows1252 && b < 0xA0) {
            append_utf8(out, kWindows1252High[b - 0x80]);
        } else {
            append_utf8(out, b);
        }
    }
    return out;
}

// Walks the name=value pairs of attrs_ in order, and the first pair with the wanted local name
// wins. Malformed text (a name without '=', an unquoted or unclosed value) ends the walk with
// none, even if a later pair would match.
std::optional<std::string> XmlPullReader::attribute(std::string_view local) const {
    const std::string_view a = attrs_;
    std::size_t i = 0;
    for (;;) {
        while (i < a.size() && is_space(a[i])) ++i;
        if (i >= a.size()) return std::nullopt;
        const std::size_t name_start = i;
        while (i < a.size() && !is_space(a[i]) && a[i] != '=') ++i;
        const std::string_view name = a.substr(name_start, i - name_start);
        while (i < a.size() && is_space(a[i])) ++i;
        if (i >= a.size() || a[i] != '=') return std::nullopt;
        ++i;
        while (i < a.size() && is_space(a[i])) ++i;
        if (i >= a.size() || (a[i] != '"' && a[i] != '\'')) return std::nullopt;
        const char quote = a[i++];
        const std::size_t close = a.find(quote, i);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view raw = a.substr(i, close - i);
        i = close + 1;
        if (local_of(name) != local) continue;
        // Only the matching value is converted from the declared encoding, and that happens before
        // the UTF-8 check and unescaping; a value without '&' is returned as converted.
        std::string value = to_utf8(raw);
        if (!is_valid_utf8(value)) return std::nullopt;
        if (value.find('&') == std::string::npos) return value;
        std::string out;
        if (!unescape_xml(value, out)) return std::nullopt;
        return out;
    }
}

// Text with invalid UTF-8 is repaired lossily and then left unescaped; a failed unescape returns
// the converted bytes with their references as written. CDATA is only repaired.
std::string XmlPullReader::text() const {
    std::string raw = to_utf8(content_);
    if (last_ == XmlEvent::CData) {
        make_valid_utf8(raw);
        return raw;
    }
    if (!is_valid_utf8(raw)) return utf8_lossy(raw);
    if (raw.find('&') == std::string::npos) return raw;
    std::string out;
    if (unescape_xml(raw, out)) return out;
    return raw;
}

}  // namespace orvane
