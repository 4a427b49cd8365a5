/*
 * Leaf sources read from memory, a FILE or a download body. BufferedSource and GzipSource hold a
 * reference to the source below, which must outlive them, and keep their own buffers with
 * positions into them. GzipSource inflates straight into the caller's buffer and refills its input
 * from the inner source whenever zlib has used it up.
 */
#include "epg/byte_source.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "core/error.h"
#include "core/download.h"

namespace orvane {

std::size_t MemorySource::read(char* buffer, std::size_t len) {
    // pos_ never passes the end of the bytes, so at the end n is 0.
    const std::size_t n = std::min(len, bytes_.size() - pos_);
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
}

std::size_t FileSource::read(char* buffer, std::size_t len) {
    const std::size_t n = std::fread(buffer, 1, len, file_);
    // Only an empty read with the stream's error flag set throws; an empty read at end of file
    // answers 0.
    if (n == 0 && std::ferror(file_)) throw Error(std::string("read error: ") + std::strerror(errno));
    return n;
}

std::size_t BodySource::read(char* buffer, std::size_t len) { return body_.read(buffer, len); }

void BufferedSource::fill() {
    if (pos_ < end_) return;
    pos_ = 0;
    end_ = 0;
    // A source may answer in small pieces; the gzip check wants two bytes.
    while (end_ < 2) {
        const std::size_t n = inner_.read(buffer_.data() + end_, buffer_.size() - end_);
        if (n == 0) break;
        end_ += n;
    }
}

std::size_t BufferedSource::read(char* buffer, std::size_t len) {
    if (pos_ == end_) {
        // Large reads pass straight through.
        if (len >= buffer_.size()) return inner_.read(buffer, len);
        pos_ = 0;
        end_ = inner_.read(buffer_.data(), buffer_.size());
        if (end_ == 0) return 0;
    }
    const std::size_t n = std::min(len, end_ - pos_);
    std::memcpy(buffer, buffer_.data() + pos_, n);
    pos_ += n;
    return n;
}

struct GzipSource::Stream {
    z_stream z{};
};

GzipSource::GzipSource(ByteSource& inner) : inner_(inner), stream_(std::make_unique<Stream>()), input_(kInput) {
    // 16 + 15: gzip wrapper only, the largest window.
    if (inflateInit2(&stream_->z, 16 + MAX_WBITS) != Z_OK) throw Error("gzip decoder could not start");
}

GzipSource::~GzipSource() { inflateEnd(&stream_->z); }

bool GzipSource::refill() {
    if (input_ended_) return false;
    const std::size_t n = inner_.read(input_.data(), input_.size());
    if (n == 0) {
        input_ended_ = true;
        return false;
    }
    stream_->z.next_in = reinterpret_cast<Bytef*>(input_.data());
    stream_->z.avail_in = static_cast<uInt>(n);
    return true;
}

std::size_t GzipSource::read(char* buffer, std::size_t len) {
    z_stream& z = stream_->z;
    while (!finished_) {
        // The inner data ended before the stream's end, which means a cut-short member.
        if (z.avail_in == 0 && !refill()) throw Error("gzip data cut short");
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        // avail_out is a uInt, so one call asks for at most 1 GiB.
        z.avail_out = static_cast<uInt>(std::min<std::size_t>(len, 1u << 30));
        const int rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = reinterpret_cast<char*>(z.next_out) - buffer;
        if (rc == Z_STREAM_END) {
            // Another member may follow; anything else after the end is ignored.
            if (z.avail_in == 0) refill();
            // 0x1f is the first byte of a gzip header. inflateReset starts the next member in the
            // same gzip-only mode and keeps the input already buffered.
            if (z.avail_in >= 1 && z.next_in[0] == 0x1f) {
                inflateReset(&z);
            } else {
                finished_ = true;
            }
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            throw Error(std::string("invalid gzip data") + (z.msg ? std::string(" (") + z.msg + ")" : std::string()));
        }
        // A call that consumed a header or input without any output loops for more instead of
        // answering 0, since 0 would mean the end.
        if (produced > 0) return produced;
    }
    return 0;
}

}  // namespace orvane
