#pragma once
// The arithmetic of the video's place on screen, kept free of any toolkit so
// its numbers can be checked alone. Frames here use a bottom-left origin, y
// growing upwards; the GTK view turns them into top-left coordinates.
#include <optional>
#include <string>
#include <vector>

namespace orvane::native_video {

struct Frame {
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Frame&) const = default;
};

// The page's rectangle for the video: origin top-left of the page, y down.
struct PageBounds {
    double x = 0, y = 0, w = 0, h = 0;
    bool visible = false;
};

struct ContainerLayout {
    Frame frame;  // bottom-left coordinates inside the content area
    bool shown = false;
};

// Places the container under the page's rectangle in a content area of the
// given height; it shows only when visible and both sides are above 0.
ContainerLayout layout_container(const PageBounds& bounds, double content_height);

struct VideoLayout {
    Frame frame;                               // inside the container, centred
    std::optional<std::string> aspect_ratio;   // "w:h" for the engine; none keeps the stream's own
};

// Places the video inside a container of W x H by the resize mode ("fit",
// "fill", "zoom", "16:9", "4:3"; any other text lays out like "fit" with an
// explicit ratio). None when either side of the container is not above 0.
std::optional<VideoLayout> layout_video(const std::string& mode, double container_w, double container_h,
                                        long long video_w, long long video_h);

// Nearest whole number, halves away from zero.
double round_half_away(double v);

}  // namespace orvane::native_video
