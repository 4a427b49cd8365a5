#pragma once
// The XMLTV reader: one guide document, plain or gzip, read as a stream of
// guide channels and programmes handed to a sink. Pure over bytes; the
// import (epg_import.h) gives it a sink that writes batches.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "epg/byte_source.h"
#include "epg/epg.h"
#include "epg/xml_pull.h"

namespace orvane {

struct EpgChannelItem {
    std::string id;
    std::string display_name;
    std::optional<std::string> icon;
};

class XmltvSink {
public:
    virtual ~XmltvSink() = default;
    virtual void channel(EpgChannelItem item) = 0;
    virtual void programme(EpgProgramme programme) = 0;
};

class XmltvReader {
public:
    explicit XmltvReader(ByteSource& source);
    ~XmltvReader();
    XmltvReader(const XmltvReader&) = delete;
    XmltvReader& operator=(const XmltvReader&) = delete;

    // The first read, the gzip check (the two magic bytes alone decide) and
    // the declared encoding. Throws Error "lecture du guide" when the first
    // read fails, XmlEncodingError for an encoding it cannot read, XmlError
    // for a stream failure while looking for the declaration.
    void open();

    // Reads every event to the end of input, handing items to the sink.
    // Answers whether the closing tag of `tv` was seen. Throws XmlError for a
    // broken document or stream; whatever the sink throws passes unchanged.
    bool read(XmltvSink& sink);

private:
    ByteSource& source_;
    std::unique_ptr<BufferedSource> buffered_;
    std::unique_ptr<GzipSource> gzip_;
    std::unique_ptr<XmlPullReader> xml_;
};

// "XMLTV parse error at byte {}: {}"
std::string xmltv_parse_error_text(const XmlError& error);

}  // namespace orvane
