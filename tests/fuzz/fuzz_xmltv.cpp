// XMLTV guides, plain or gzip-compressed: every channel and programme the
// reader hands over, or its error.
#include <cstddef>
#include <cstdint>

#include "core/error.h"
#include "epg/byte_source.h"
#include "epg/xml_pull.h"
#include "epg/xmltv_reader.h"
#include "fuzz_input.h"

using namespace orvane;

namespace {

class CountingSink : public XmltvSink {
public:
    void channel(EpgChannelItem item) override { ++channels; }
    void programme(EpgProgramme programme) override { ++programmes; }
    std::size_t channels = 0;
    std::size_t programmes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemorySource source(fuzz::as_text(data, size));
    XmltvReader reader(source);
    CountingSink sink;
    try {
        reader.open();
        reader.read(sink);
    } catch (const XmlError& e) {
        xmltv_parse_error_text(e);
    } catch (const XmlEncodingError&) {
    } catch (const Error&) {
        // Unreadable guides are reported by the guide step.
    }
    return 0;
}
