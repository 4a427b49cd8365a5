// The frame arithmetic of the video's container and of the video inside it.
#include <gtest/gtest.h>

#include "playback/native/video_layout.h"

namespace orvane::native_video {
namespace {

TEST(ContainerLayout, TurnsThePagesTopLeftRectangleIntoBottomLeftFrames) {
    struct Case { PageBounds b; double content_h; Frame frame; bool shown; };
    const Case cases[] = {
        {{10, 20, 640, 360, true}, 800, {10, 420, 640, 360}, true},
        {{10, 20, 640, 360, false}, 800, {10, 420, 640, 360}, false},
        {{10, 20, 0, 360, true}, 800, {10, 420, 0, 360}, false},
        {{10, 20, 640, 0, true}, 800, {10, 780, 640, 0}, false},
        // A taller window keeps the container under the same page rectangle.
        {{10, 20, 640, 360, true}, 1000, {10, 620, 640, 360}, true},
    };
    for (const auto& c : cases) {
        const auto out = layout_container(c.b, c.content_h);
        EXPECT_EQ(out.frame, c.frame) << c.b.w << "x" << c.b.h << " in " << c.content_h;
        EXPECT_EQ(out.shown, c.shown);
    }
}

TEST(VideoLayout, PlacesTheVideoByResizeMode) {
    struct Case { const char* mode; double W, H; long long vw, vh; Frame frame; std::optional<std::string> ratio; };
    const Case cases[] = {
        {"fit", 640, 480, 1920, 1080, {0, 60, 640, 360}, std::nullopt},
        // 480 x 16/9 = 853.33; (640 - 853) / 2 = -106.5 rounds away from zero.
        {"zoom", 640, 480, 1920, 1080, {-107, 0, 853, 480}, "853:480"},
        {"4:3", 640, 360, 1920, 1080, {80, 0, 480, 360}, "480:360"},
        {"16:9", 640, 360, 1920, 1080, {0, 0, 640, 360}, "640:360"},
        {"fill", 640, 360, 320, 240, {0, 0, 640, 360}, "640:360"},
        // Before the video size is known: the whole container.
        {"fit", 640, 360, 0, 0, {0, 0, 640, 360}, std::nullopt},
        {"zoom", 640, 360, 0, 0, {0, 0, 640, 360}, "640:360"},
        // Zoom of a tall video in a wide box: full width, overflowing height.
        {"zoom", 640, 360, 1080, 1920, {0, -389, 640, 1138}, "640:1138"},
        // Unknown modes lay out like fit but name their ratio.
        {"2.35:1", 640, 480, 1920, 1080, {0, 60, 640, 360}, "640:360"},
    };
    for (const auto& c : cases) {
        const auto out = layout_video(c.mode, c.W, c.H, c.vw, c.vh);
        ASSERT_TRUE(out) << c.mode;
        EXPECT_EQ(out->frame, c.frame) << c.mode << " " << c.W << "x" << c.H << " video " << c.vw << "x" << c.vh;
        EXPECT_EQ(out->aspect_ratio, c.ratio) << c.mode;
    }
    EXPECT_FALSE(layout_video("fit", 0, 360, 1920, 1080));
    EXPECT_FALSE(layout_video("fit", 640, 0, 1920, 1080));
}

}  // namespace
}  // namespace orvane::native_video
