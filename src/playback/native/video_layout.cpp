/*
 * Turns the page's video rectangle and the resize mode into whole-pixel frames for the view.
 * layout_container flips the page's top-down y into the container's bottom-left frame.
 * layout_video then sizes and centres the picture inside that container and picks the ratio text
 * handed to the engine.
 */
#include "playback/native/video_layout.h"

#include <cmath>

namespace orvane::native_video {

// std::round already rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
double round_half_away(double v) { return std::round(v); }

ContainerLayout layout_container(const PageBounds& b, double content_height) {
    ContainerLayout out;
    // The bottom edge is measured from the bottom: a content area 800 high with y=100 and h=300
    // puts the frame's y at 800-100-300 = 400.
    out.frame = Frame{b.x, content_height - b.y - b.h, b.w, b.h};
    out.shown = b.visible && b.w > 0 && b.h > 0;
    return out;
}

std::optional<VideoLayout> layout_video(const std::string& mode, double W, double H, long long video_w,
                                        long long video_h) {
    if (!(W > 0 && H > 0)) return std::nullopt;
    std::optional<double> ratio;
    if (mode == "16:9") {
        ratio = 16.0 / 9.0;
    } else if (mode == "4:3") {
        ratio = 4.0 / 3.0;
    } else if (mode != "fill" && video_w >= 1 && video_h >= 1) {
        ratio = static_cast<double>(video_w) / static_cast<double>(video_h);
    }
    double w = W, h = H;
    if (ratio) {
        const double r = *ratio;
        // narrower means the container is taller for its width than the picture. For 1000x1000 at
        // 16:9, contain gives w=1000 and h=round(562.5)=563. Zoom gives h=1000 and
        // w=round(1777.8)=1778, and the frame's x becomes round(-389)=-389, overflowing both sides
        // equally.
        const bool narrower = W / H < r;
        if (mode == "zoom") {  // cover
            if (narrower) {
                w = round_half_away(H * r);
                h = H;
            } else {
                w = W;
                h = round_half_away(W / r);
            }
        } else {  // contain
            if (narrower) {
                w = W;
                h = round_half_away(W / r);
            } else {
                w = round_half_away(H * r);
                h = H;
            }
        }
    }
    VideoLayout out;
    out.frame = Frame{round_half_away((W - w) / 2), round_half_away((H - h) / 2), round_half_away(w),
                      round_half_away(h)};
    // fit leaves the ratio to the stream; every other mode hands the engine the rounded frame's
    // own shape, such as "1000:563".
    if (mode != "fit") {
        out.aspect_ratio = std::to_string(static_cast<long long>(out.frame.w)) + ":" +
                           std::to_string(static_cast<long long>(out.frame.h));
    }
    return out;
}

}  // namespace orvane::native_video
