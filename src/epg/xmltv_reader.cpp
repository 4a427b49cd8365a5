/*
 * Turns an XMLTV guide, gzip-compressed or not, into channel and programme records pushed to an
 * XmltvSink. open() buffers the source, sniffs the gzip header and sets up an XmlPullReader.
 * read() then walks its events, keeping in a State which channel or programme element is open and
 * which child's text is being collected. A channel is delivered at its end tag if it has an id,
 * and a programme at its end tag when it has a title and a positive duration.
 */
#include "epg/xmltv_reader.h"

#include "core/error.h"

namespace orvane {

namespace {

// The field that the next text event fills; every end tag resets it to None, so text that follows
// a child element's end inside its parent is ignored.
enum class Target { None, Title, Subtitle, Description, Category, EpisodeNum, RatingValue, DisplayName };

// Where one document is: the open channel and programme, and where the next
// text goes.
struct State {
    // The id of the open channel; empty outside one, or when the channel has no id, and then
    // nothing is delivered for it.
    std::optional<std::string> channel;
    std::size_t channel_depth = 0;  // depth of the open channel element
    std::optional<std::string> display_name;  // only the first one is ever used
    std::optional<std::string> channel_icon;

    bool in_programme = false;
    // Depths of the open elements as depth() counts them after their Start, compared with an
    // icon's parent depth.
    std::size_t programme_depth = 0;
    EpgProgramme programme;
    // Set only within a programme, so a value element anywhere else collects nothing.
    bool in_rating = false;

    Target target = Target::None;
    // Set by the end of the tv element; read() answers it at end of input.
    bool complete = false;
};

}  // namespace

XmltvReader::XmltvReader(ByteSource& source) : source_(source) {}
XmltvReader::~XmltvReader() = default;

// Called once, lazily by read(). A failure of the first read is wrapped in EpgStepError, and since
// the encoding declaration is checked here, XmlEncodingError comes from open().
void XmltvReader::open() {
    buffered_ = std::make_unique<BufferedSource>(source_);
    try {
        buffered_->fill();
    } catch (const std::exception& e) {
        throw EpgStepError("lecture du guide", e);
    }
    const std::string_view head = buffered_->peek();
    ByteSource* input = buffered_.get();
    // The two gzip magic bytes at the head select decompression.
    if (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0x1f &&
        static_cast<unsigned char>(head[1]) == 0x8b) {
        gzip_ = std::make_unique<GzipSource>(*buffered_);
        input = gzip_.get();
    }
    xml_ = std::make_unique<XmlPullReader>(*input);
    xml_->prepare();
}

bool XmltvReader::read(XmltvSink& sink) {
    if (!xml_) open();
    XmlPullReader& xml = *xml_;
    State s;
    for (;;) {
        const XmlEvent event = xml.next();
        switch (event) {
            case XmlEvent::Eof:
                // A document cut before </tv> answers false, though its channels and programmes
                // already went to the sink.
                return s.complete;
            case XmlEvent::Start:
            case XmlEvent::Empty: {
                const std::string_view name = xml.local_name();
                // Depth of the parent: a Start has already been counted.
                const std::size_t parent_depth = event == XmlEvent::Start ? xml.depth() - 1 : xml.depth();
                // For <programme><icon src="x"/>, the programme's Start made the depth d and the
                // Empty icon leaves it at d, so parent_depth equals programme_depth; an icon
                // inside a rating sits one deeper and is ignored.
                if (name == "icon") {
                    // Only an icon that is a direct child describes the
                    // programme or the channel (a rating carries its own).
                    if (auto src = xml.attribute("src")) {
                        if (s.in_programme && parent_depth == s.programme_depth)
                            s.programme.icon = std::move(*src);
                        else if (!s.in_programme && s.channel && parent_depth == s.channel_depth)
                            s.channel_icon = std::move(*src);
                    }
                }
                if (event == XmlEvent::Empty) break;
                if (name == "channel") {
                    s.channel = xml.attribute("id");
                    s.channel_depth = xml.depth();
                    s.display_name.reset();
                    s.channel_icon.reset();
                } else if (name == "display-name") {
                    // Display names are collected only inside a channel with an id, and only the
                    // first is kept.
                    if (s.channel) s.target = Target::DisplayName;
                } else if (name == "programme") {
                    s.in_programme = true;
                    s.programme_depth = xml.depth();
                    EpgProgramme& p = s.programme;
                    // A missing channel gives an empty id and a missing start gives 0; a missing
                    // or unparsable stop is start + 1800, so start 1000 gives stop 2800. Every
                    // field is cleared so nothing carries over from an earlier programme.
                    p.channel_id = xml.attribute("channel").value_or(std::string());
                    p.start = xmltv_time_attr(xml.attribute("start")).value_or(0);
                    const auto stop = xmltv_time_attr(xml.attribute("stop"));
                    p.stop = stop ? *stop : p.start + 1800;
                    p.title.clear();
                    p.subtitle.reset();
                    p.description.reset();
                    p.category.reset();
                    p.icon.reset();
                    p.episode_num.reset();
                    p.rating.reset();
                } else if (s.in_programme && name == "title") {
                    s.target = Target::Title;
                } else if (s.in_programme && name == "sub-title") {
                    s.target = Target::Subtitle;
                } else if (s.in_programme && name == "desc") {
                    s.target = Target::Description;
                } else if (s.in_programme && name == "category") {
                    s.target = Target::Category;
                } else if (s.in_programme && name == "episode-num") {
                    const auto system = xml.attribute("system");
                    // onscreen and xmltv_ns numbers always take the text, while any other system
                    // does only while no number is held; the last one taken wins, so an onscreen
                    // number after one of another system replaces it.
                    if ((system && (*system == "onscreen" || *system == "xmltv_ns")) || !s.programme.episode_num)
                        s.target = Target::EpisodeNum;
                } else if (name == "rating") {
                    // A rating outside a programme sets nothing.
                    if (s.in_programme) s.in_rating = true;
                } else if (name == "value") {
                    if (s.in_rating) s.target = Target::RatingValue;
                }
                break;
            }
            case XmlEvent::End: {
                const std::string_view name = xml.local_name();
                if (name == "tv") {
                    s.complete = true;
                } else if (name == "rating") {
                    s.in_rating = false;
                } else if (name == "channel") {
                    if (s.channel) {
                        EpgChannelItem item;
                        // Without a display-name, the id doubles as the name.
                        item.display_name = s.display_name ? std::move(*s.display_name) : *s.channel;
                        item.id = std::move(*s.channel);
                        item.icon = std::move(s.channel_icon);
                        s.channel.reset();
                        s.display_name.reset();
                        s.channel_icon.reset();
                        sink.channel(std::move(item));
                    }
                } else if (name == "programme") {
                    if (s.in_programme) {
                        s.in_programme = false;
                        s.in_rating = false;
                        // Programmes without a title, or whose start is not before their stop, are
                        // dropped, and the state is reset either way; one with neither time still
                        // passes, as 0 and 1800.
                        if (s.programme.start < s.programme.stop && !s.programme.title.empty())
                            sink.programme(std::move(s.programme));
                        s.programme = EpgProgramme();
                    }
                }
                s.target = Target::None;
                break;
            }
            case XmlEvent::Text: {
                if (s.target == Target::None) break;
                EpgProgramme& p = s.programme;
                // Title, category and display name keep their first text; subtitle, description,
                // episode number and rating keep the last, so a description split by a comment
                // keeps only the part after the comment.
                switch (s.target) {
                    case Target::Title:
                        if (p.title.empty()) p.title = xml.text();
                        break;
                    case Target::Subtitle: p.subtitle = xml.text(); break;
                    case Target::Description: p.description = xml.text(); break;
                    case Target::Category:
                        if (!p.category) p.category = xml.text();
                        break;
                    case Target::EpisodeNum: p.episode_num = xml.text(); break;
                    case Target::RatingValue: p.rating = xml.text(); break;
                    case Target::DisplayName:
                        if (!s.display_name) s.display_name = xml.text();
                        break;
                    case Target::None: break;
                }
                break;
            }
            case XmlEvent::CData:
                // CDATA fills only the title and the description and, unlike text, replaces a
                // title already held.
                if (s.target == Target::Title) s.programme.title = xml.text();
                else if (s.target == Target::Description) s.programme.description = xml.text();
                break;
        }
    }
}

// Builds the message from the byte position carried by the error and the reader's own message.
std::string xmltv_parse_error_text(const XmlError& error) {
    return "XMLTV parse error at byte " + std::to_string(error.position()) + ": " + error.what();
}

}  // namespace orvane
