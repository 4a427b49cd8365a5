// The video's views in a GTK window: a GtkLayout with its own native window as
// the container (it clips a zoomed video), inside it a GtkDrawingArea whose
// native X window libVLC draws into, and around both the overlay's wrapper
// window, whose X shape lets page content show through. Input passes through
// all of them to the page below.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <vector>

#include "playback/native/video_surface.h"

namespace orvane::native_video {
namespace {

GtkWidget* find_overlay(GtkWidget* widget) {
    if (GTK_IS_OVERLAY(widget)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* l = children; l && !found; l = l->next) found = find_overlay(GTK_WIDGET(l->data));
    g_list_free(children);
    return found;
}

GtkWidget* overlay_for(void* target) {
    if (!target || !G_IS_OBJECT(target)) return nullptr;
    auto* widget = static_cast<GtkWidget*>(target);
    if (GTK_IS_OVERLAY(widget)) return widget;
    if (!GTK_IS_WINDOW(widget)) return nullptr;
    if (GtkWidget* found = find_overlay(widget)) return found;
    GtkWidget* overlay = gtk_overlay_new();
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget))) {
        g_object_ref(child);
        gtk_container_remove(GTK_CONTAINER(widget), child);
        gtk_container_add(GTK_CONTAINER(overlay), child);
        g_object_unref(child);
    }
    gtk_container_add(GTK_CONTAINER(widget), overlay);
    gtk_widget_show(overlay);
    return overlay;
}

gboolean paint_black(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    return TRUE;
}

void clear_input_shape(GdkWindow* window) {
    if (!window) return;
    cairo_region_t* empty = cairo_region_create();
    gdk_window_input_shape_combine_region(window, empty, 0, 0);
    cairo_region_destroy(empty);
}

class GtkVideoSurface : public VideoSurface {
public:
    explicit GtkVideoSurface(GtkWidget* overlay) : overlay_(GTK_WIDGET(g_object_ref(overlay))) {
        container_ = gtk_layout_new(nullptr, nullptr);
        video_ = gtk_drawing_area_new();
        for (GtkWidget* w : {container_, video_}) {
            gtk_widget_set_can_focus(w, FALSE);
            g_signal_connect(w, "draw", G_CALLBACK(paint_black), nullptr);
        }
        gtk_layout_put(GTK_LAYOUT(container_), video_, 0, 0);
        gtk_widget_show(video_);
        gtk_widget_set_no_show_all(container_, TRUE);
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), container_);
        gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay_), container_, TRUE);

        signals_.push_back({overlay_, g_signal_connect(overlay_, "get-child-position", G_CALLBACK(child_position), this)});
        signals_.push_back({overlay_, g_signal_connect(overlay_, "size-allocate", G_CALLBACK(content_allocated), this)});
        signals_.push_back({container_, g_signal_connect(container_, "realize", G_CALLBACK(container_realized), this)});
        signals_.push_back({video_, g_signal_connect(video_, "realize", G_CALLBACK(video_realized), this)});
        // The engine needs the window before the first frame, while the
        // container may still be hidden, so realize without waiting for a map.
        if (gtk_widget_get_realized(overlay_)) {
            gtk_widget_realize(video_);
        } else {
            signals_.push_back(
                {overlay_, g_signal_connect_after(overlay_, "realize", G_CALLBACK(overlay_realized), this)});
        }
    }

    ~GtkVideoSurface() override {
        for (auto& [object, id] : signals_) g_signal_handler_disconnect(object, id);
        if (GTK_IS_WIDGET(container_) && gtk_widget_get_parent(container_)) {
            gtk_container_remove(GTK_CONTAINER(overlay_), container_);
        }
        g_object_unref(overlay_);
    }

    double content_height() const override { return gtk_widget_get_allocated_height(overlay_); }

    void place_container(const Rect& frame, bool shown, const std::vector<Rect>& holes) override {
        const bool moved = !(frame == frame_);
        frame_ = frame;
        holes_ = holes;
        apply_shape();
        if (shown != shown_) {
            shown_ = shown;
            gtk_widget_set_visible(container_, shown);
        }
        if (moved) gtk_widget_queue_resize(container_);
    }

    void place_video(const Rect& frame) override {
        if (frame == video_frame_) return;
        video_frame_ = frame;
        gtk_layout_move(GTK_LAYOUT(container_), video_, frame.x, frame.y);
        gtk_widget_set_size_request(video_, std::max(frame.w, 1), std::max(frame.h, 1));
    }

    void set_video_hidden(bool hidden) override { gtk_widget_set_visible(video_, !hidden); }

    std::uint32_t video_xwindow() const override { return xid_; }

private:
    static gboolean child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* out, gpointer data) {
        auto* self = static_cast<GtkVideoSurface*>(data);
        if (child != self->container_) return FALSE;
        *out = GdkRectangle{self->frame_.x, self->frame_.y, std::max(self->frame_.w, 1), std::max(self->frame_.h, 1)};
        return TRUE;
    }

    static void overlay_realized(GtkWidget*, gpointer data) {
        gtk_widget_realize(static_cast<GtkVideoSurface*>(data)->video_);
    }

    static void content_allocated(GtkWidget*, GdkRectangle* alloc, gpointer data) {
        auto* self = static_cast<GtkVideoSurface*>(data);
        if (alloc->width == self->content_w_ && alloc->height == self->content_h_) return;
        self->content_w_ = alloc->width;
        self->content_h_ = alloc->height;
        if (self->on_content_resized) self->on_content_resized();
    }

    static void container_realized(GtkWidget* widget, gpointer data) {
        auto* self = static_cast<GtkVideoSurface*>(data);
        // The overlay's wrapper window, the container's own windows: none
        // takes pointer input, so clicks over the video reach the page.
        clear_input_shape(gtk_widget_get_parent_window(widget));
        clear_input_shape(gtk_widget_get_window(widget));
        clear_input_shape(gtk_layout_get_bin_window(GTK_LAYOUT(widget)));
        self->apply_shape();
    }

    static void video_realized(GtkWidget* widget, gpointer data) {
        auto* self = static_cast<GtkVideoSurface*>(data);
        GdkWindow* window = gtk_widget_get_window(widget);
        if (!window || !GDK_IS_X11_WINDOW(window)) return;
        // Real X windows from the overlay's wrapper inwards: X clips the video
        // to them, and GDK, seeing a native shaped window, paints the page
        // under its holes (a client-side wrapper would leave them black).
        gdk_window_ensure_native(gtk_widget_get_parent_window(self->container_));
        gdk_window_ensure_native(gtk_widget_get_window(self->container_));
        gdk_window_ensure_native(gtk_layout_get_bin_window(GTK_LAYOUT(self->container_)));
        gdk_window_ensure_native(window);
        clear_input_shape(window);
        container_realized(self->container_, self);
        self->xid_ = static_cast<std::uint32_t>(gdk_x11_window_get_xid(window));
        if (self->on_video_window) self->on_video_window(self->xid_);
    }

    // The shape goes on the outermost of the video's windows, the overlay's
    // native wrapper: X clips everything inside it (libVLC's own window too)
    // and GDK paints the page in the holes.
    void apply_shape() {
        if (!gtk_widget_get_realized(container_)) return;
        GdkWindow* wrapper = gtk_widget_get_parent_window(container_);
        if (!wrapper) return;
        cairo_region_t* region = nullptr;
        if (!holes_.empty()) {
            cairo_rectangle_int_t whole{0, 0, std::max(frame_.w, 1), std::max(frame_.h, 1)};
            region = cairo_region_create_rectangle(&whole);
            for (const auto& h : holes_) {
                cairo_rectangle_int_t cut{h.x, h.y, h.w, h.h};
                cairo_region_subtract_rectangle(region, &cut);
            }
        }
        gdk_window_shape_combine_region(wrapper, region, 0, 0);
        if (region) cairo_region_destroy(region);
    }

    GtkWidget* overlay_;
    GtkWidget* container_;
    GtkWidget* video_;
    std::vector<std::pair<gpointer, gulong>> signals_;
    Rect frame_{};
    Rect video_frame_{-1, -1, -1, -1};
    std::vector<Rect> holes_;
    bool shown_ = false;
    int content_w_ = -1, content_h_ = -1;
    std::uint32_t xid_ = 0;
};

}  // namespace

std::unique_ptr<VideoSurface> make_gtk_video_surface(void* target) {
    GtkWidget* overlay = overlay_for(target);
    if (!overlay) return nullptr;
    return std::make_unique<GtkVideoSurface>(overlay);
}

}  // namespace orvane::native_video
