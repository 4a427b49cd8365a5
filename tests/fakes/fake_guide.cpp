/*
 * Serves fake XMLTV guides to the tests, either a fixed body or one generated piece by piece.
 * generated_xmltv writes the declaration and the tv root, then every channel, then each channel's
 * programme slots in turn, then the closing tag, all from a cursor shared by copies of the
 * generator. gzipped wraps any such generator and deflates its pieces into one gzip stream.
 * GuideHost routes a path on the fake server to one of these bodies, and each request gets a new
 * generator.
 */
#include "fake_guide.h"

#include <zlib.h>

#include <ctime>
#include <memory>
#include <stdexcept>

namespace orvane::fake {

namespace {

// Formats in UTC and always writes a +0000 offset. For example, 0 gives "19700101000000 +0000".
std::string xmltv_time(std::int64_t t) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char out[32];
    std::strftime(out, sizeof out, "%Y%m%d%H%M%S +0000", &tm);
    return out;
}

}  // namespace

// Ids and names are derived from the index alone, so tests can look up channel i (for example
// "ch7.guide.test") without reading the body.
std::string generated_guide_channel_id(std::uint64_t i) { return "ch" + std::to_string(i) + ".guide.test"; }
std::string generated_guide_channel_name(std::uint64_t i) { return "Chaîne " + std::to_string(i) + " HD"; }

// The cursor sits behind a shared_ptr, so copies of the returned lambda move through the same
// position. Each call appends whole elements until the piece reaches 64 KiB, so a piece can
// overrun by one element. A call returns false only once phase 4 is reached and nothing was
// written.
BodyGenerator generated_xmltv(GeneratedGuide g) {
    struct Cursor {
        int phase = 0;  // 0 header, 1 channels, 2 programmes, 3 end, 4 done
        std::uint64_t channel = 0;
        std::uint64_t slot = 0;
    };
    auto cur = std::make_shared<Cursor>();
    // Repeats the sentence and then cuts it to exactly description_bytes. A size of 0 gives an
    // empty description.
    const std::string filler = [&] {
        std::string s;
        const std::string words = "Un documentaire sur la vie sauvage et les paysages, avec des images rares. ";
        while (s.size() < g.description_bytes) s += words;
        s.resize(g.description_bytes);
        return s;
    }();
    // The slot length in seconds. For example, per_day 24 gives 3600, so each programme lasts one
    // hour.
    const std::int64_t step = 86400 / static_cast<std::int64_t>(g.per_day);
    return [g, cur, filler, step](std::string& piece) {
        piece.clear();
        while (piece.size() < 64 * 1024 && cur->phase < 4) {
            switch (cur->phase) {
                case 0:
                    piece += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
                             "<tv generator-info-name=\"fake guide\">\n";
                    // A guide with no channels goes straight to the closing tag, which also skips
                    // the programmes.
                    cur->phase = g.channels ? 1 : 3;
                    break;
                case 1: {
                    const std::uint64_t i = cur->channel++;
                    piece += "  <channel id=\"" + generated_guide_channel_id(i) + "\">\n    <display-name lang=\"fr\">" +
                             generated_guide_channel_name(i) + "</display-name>\n    <icon src=\"http://img.guide.test/" +
                             std::to_string(i) + ".png\"/>\n  </channel>\n";
                    if (cur->channel == g.channels) {
                        cur->channel = 0;
                        cur->phase = 2;
                    }
                    break;
                }
                case 2: {
                    // Slots count through every day of one channel before the channel index moves
                    // on. Days 2 and per_day 24 give 48 programmes per channel, matching the 30 ×
                    // 48 in the download tests.
                    const std::int64_t start = g.first_day + static_cast<std::int64_t>(cur->slot) * step;
                    const std::string n = std::to_string(cur->slot);
                    piece += "  <programme start=\"" + xmltv_time(start) + "\" stop=\"" + xmltv_time(start + step) +
                             "\" channel=\"" + generated_guide_channel_id(cur->channel) + "\">\n    <title lang=\"fr\">Émission " +
                             n + "</title>\n    <sub-title>Épisode " + n + "</sub-title>\n    <desc lang=\"fr\">" + filler +
                             "</desc>\n    <category lang=\"fr\">Documentaire</category>\n    <episode-num system=\"xmltv_ns\">0." +
                             n + ".</episode-num>\n  </programme>\n";
                    if (++cur->slot == g.days * g.per_day) {
                        cur->slot = 0;
                        if (++cur->channel == g.channels) cur->phase = 3;
                    }
                    break;
                }
                case 3:
                    piece += "</tv>\n";
                    cur->phase = 4;
                    break;
            }
        }
        return !piece.empty();
    };
}

// Window bits of 16 + MAX_WBITS make zlib write a gzip header and trailer instead of a raw zlib
// stream.
BodyGenerator gzipped(BodyGenerator plain) {
    struct Deflater {
        z_stream z{};
        bool finished = false;
        Deflater() {
            if (deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                throw std::runtime_error("deflateInit2");
        }
        ~Deflater() { deflateEnd(&z); }
    };
    auto d = std::make_shared<Deflater>();
    // Each call deflates one plain piece. It uses Z_NO_FLUSH while the plain side has more and
    // Z_FINISH on its last piece. With Z_NO_FLUSH zlib may hold all its output back, so a piece
    // can be empty while the call still returns true.
    return [plain, d](std::string& piece) mutable {
        piece.clear();
        if (d->finished) return false;
        std::string in;
        const bool more = plain(in);
        d->z.next_in = reinterpret_cast<Bytef*>(in.data());
        d->z.avail_in = static_cast<uInt>(in.size());
        char out[64 * 1024];
        int rc;
        do {
            d->z.next_out = reinterpret_cast<Bytef*>(out);
            d->z.avail_out = sizeof out;
            rc = deflate(&d->z, more ? Z_NO_FLUSH : Z_FINISH);
            piece.append(out, sizeof out - d->z.avail_out);
        } while (d->z.avail_out == 0 || (!more && rc != Z_STREAM_END));
        // Once the trailer is out, the next call returns false with an empty piece.
        if (!more) d->finished = true;
        return true;
    };
}

// Every request gets the same fixed bytes under the given content type.
void GuideHost::guide(const std::string& path, std::string body, const std::string& content_type) {
    server_.route(path, [body = std::move(body), content_type](const RecordedRequest&) {
        Reply r;
        r.content_type = content_type;
        r.body = body;
        return r;
    });
}

// The generator is built inside the handler, so each request starts again from the header. The
// content type stays application/xml even when the body is gzip.
void GuideHost::generated(const std::string& path, GeneratedGuide guide, bool gzip) {
    server_.route(path, [guide, gzip](const RecordedRequest&) {
        Reply r;
        r.content_type = "application/xml";
        r.generate = gzip ? gzipped(generated_xmltv(guide)) : generated_xmltv(guide);
        return r;
    });
}

}  // namespace orvane::fake
