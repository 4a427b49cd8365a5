#pragma once
// The on-screen part of the video module: a container over the page's view
// that clips the video, and the native window the engine draws into. Top-left
// coordinates in the content area's pixels.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orvane::native_video {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

class VideoSurface {
public:
    virtual ~VideoSurface() = default;

    virtual double content_height() const = 0;
    // holes are in the container's coordinates; the container's window shape
    // leaves them out so the page shows through.
    virtual void place_container(const Rect& frame, bool shown, const std::vector<Rect>& holes) = 0;
    virtual void place_video(const Rect& frame) = 0;
    virtual void set_video_hidden(bool hidden) = 0;

    // The X window the engine draws into; 0 until it exists.
    virtual std::uint32_t video_xwindow() const = 0;

    // Called (on the loop thread) once the video window exists, and when the
    // content area changes size.
    std::function<void(std::uint32_t xid)> on_video_window;
    std::function<void()> on_content_resized;
};

// Builds the views inside target: a GtkOverlay (the container goes over its
// main child), or a GtkWindow (into the first GtkOverlay of its widget tree;
// without one, the window's child is wrapped into a new overlay). Null when
// target is neither. Runs on the GTK main thread.
std::unique_ptr<VideoSurface> make_gtk_video_surface(void* target);

}  // namespace orvane::native_video
