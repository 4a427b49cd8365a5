// The video inside a real GTK window under X: the container under the page's
// rectangle, the page's cut-outs left out of the window shape, the video
// window placed by resize mode, and the picture actually drawn.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <thread>

#include "media_fixture.h"
#include "playback/native/main_loop.h"
#include "playback/native/native_player.h"

// X11 last: its macros (None, Success, Status) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace orvane::native_video {
namespace {

using testing::EventRecorder;

constexpr int kHoleX = 130, kHoleY = 70, kHoleW = 60, kHoleH = 40;  // page coordinates

// The page stand-in: red everywhere, with a green "toast" where the page
// draws over the video.
gboolean paint_page(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_rectangle(cr, kHoleX, kHoleY, kHoleW, kHoleH);
    cairo_fill(cr);
    return TRUE;
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void pump_for(std::chrono::milliseconds span) {
    pump_until([] { return false; }, span);
}

class VideoWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        ASSERT_TRUE(testing::media_files().ok);
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 800, 500);
        gtk_window_move(GTK_WINDOW(window), 0, 0);
        overlay = gtk_overlay_new();
        page = gtk_drawing_area_new();
        g_signal_connect(page, "draw", G_CALLBACK(paint_page), nullptr);
        gtk_container_add(GTK_CONTAINER(overlay), page);
        gtk_container_add(GTK_CONTAINER(window), overlay);
        gtk_widget_show_all(window);
        ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(page); }));

        PlayerOptions o;
        o.loop = make_gtk_main_loop();
        o.discard_audio = true;
        player = std::make_unique<NativePlayer>(std::move(o));
        player->set_callback(&recorder, EventRecorder::callback);
    }

    void TearDown() override {
        player.reset();
        if (window) gtk_widget_destroy(window);
        pump_for(std::chrono::milliseconds(20));
    }

    Json call(const std::string& method, const Json& args = Json::object()) {
        return Json::parse(player->call(method.c_str(), args.dump().c_str()));
    }

    bool logged(const std::string& text) {
        for (const auto& e : recorder.events())
            if (e.name == "log" && e.payload["text"] == text) return true;
        return false;
    }

    std::vector<GtkWidget*> overlay_children() {
        GList* list = gtk_container_get_children(GTK_CONTAINER(overlay));
        std::vector<GtkWidget*> out;
        for (GList* l = list; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
        g_list_free(list);
        return out;
    }

    GtkWidget* container() {
        for (GtkWidget* w : overlay_children())
            if (GTK_IS_LAYOUT(w)) return w;
        return nullptr;
    }

    GtkWidget* video() {
        GList* list = gtk_container_get_children(GTK_CONTAINER(container()));
        GtkWidget* v = list ? GTK_WIDGET(list->data) : nullptr;
        g_list_free(list);
        return v;
    }

    // Geometry of a native window relative to the toplevel's client area.
    GdkRectangle in_page(GdkWindow* w) {
        int wx, wy, tx, ty;
        gdk_window_get_origin(w, &wx, &wy);
        gdk_window_get_origin(gtk_widget_get_window(page), &tx, &ty);
        return {wx - tx, wy - ty, gdk_window_get_width(w), gdk_window_get_height(w)};
    }

    GtkWidget* window = nullptr;
    GtkWidget* overlay = nullptr;
    GtkWidget* page = nullptr;
    EventRecorder recorder;
    std::unique_ptr<NativePlayer> player;
};

TEST_F(VideoWindow, DrawsTheVideoUnderThePagesRectangleWithItsCutOuts) {
    testing::MediaServer server;
    player->attach(window);
    ASSERT_TRUE(pump_until([&] { return logged("Linux video engine attached (libVLC)"); }));
    ASSERT_NE(container(), nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(container()));  // hidden until the page gives a rectangle

    const Json bounds = {{"x", 100}, {"y", 50}, {"w", 480}, {"h", 270}, {"visible", true}, {"scale", 1},
                         {"holes", {{{"x", kHoleX}, {"y", kHoleY}, {"w", kHoleW}, {"h", kHoleH}, {"r", 12}}}}};
    ASSERT_EQ(call("set_bounds", bounds), Json({{"ok", nullptr}}));
    ASSERT_EQ(call("load", {{"url", server.url("/media/hls/index.m3u8")}}), Json({{"ok", nullptr}}));
    ASSERT_TRUE(pump_until([&] {
        const Json s = call("get_state")["ok"];
        return s["playing"] == true && s["videoWidth"] == 320 && s["timePos"].get<double>() > 0.8;
    }));

    // The container sits exactly under the page's rectangle.
    GdkWindow* cwin = gtk_widget_get_window(container());
    GdkWindow* outer = gtk_widget_get_parent_window(container());  // the overlay's wrapper
    ASSERT_TRUE(gdk_window_has_native(cwin));
    ASSERT_TRUE(gdk_window_has_native(outer));
    const GdkRectangle c = in_page(cwin);
    EXPECT_EQ(c.x, 100);
    EXPECT_EQ(c.y, 50);
    EXPECT_EQ(c.width, 480);
    EXPECT_EQ(c.height, 270);

    // The X shape of the video's outermost window leaves out the cut-out
    // (container coordinates 30,20 60x40); X clips everything inside to it.
    Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(dpy, GDK_WINDOW_XID(outer), ShapeBounding, &count, &ordering);
    ASSERT_NE(rects, nullptr);
    auto covered = [&](int x, int y) {
        for (int i = 0; i < count; ++i)
            if (x >= rects[i].x && x < rects[i].x + rects[i].width && y >= rects[i].y && y < rects[i].y + rects[i].height)
                return true;
        return false;
    };
    EXPECT_FALSE(covered(kHoleX - 100 + 30, kHoleY - 50 + 20));
    EXPECT_FALSE(covered(kHoleX - 100, kHoleY - 50));
    EXPECT_TRUE(covered(kHoleX - 100 - 1, kHoleY - 50));
    EXPECT_TRUE(covered(0, 0));
    EXPECT_TRUE(covered(479, 269));
    XFree(rects);

    // Pointer input goes through to the page: the container takes none.
    rects = XShapeGetRectangles(dpy, GDK_WINDOW_XID(outer), ShapeInput, &count, &ordering);
    EXPECT_EQ(count, 0);
    XFree(rects);

    // 320x240 in 480x270, fit: 360x270 centred.
    GdkWindow* vwin = gtk_widget_get_window(video());
    GdkRectangle v = in_page(vwin);
    EXPECT_EQ(v.x - c.x, 60);
    EXPECT_EQ(v.y - c.y, 0);
    EXPECT_EQ(v.width, 360);
    EXPECT_EQ(v.height, 270);

    // A screenshot for a person to look at, and checks on its pixels. The
    // page and the video paint on their own schedule: shots are taken until
    // the page's own pixels and a drawn frame show, then checked.
    GdkWindow* root = gdk_get_default_root_window();
    using Rgb = std::array<int, 3>;
    GdkPixbuf* shot = nullptr;
    auto pixel = [&](int x, int y) {
        const guchar* p = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) + x * gdk_pixbuf_get_n_channels(shot);
        return Rgb{p[0], p[1], p[2]};
    };
    auto frame_colours = [&] {
        std::set<Rgb> colours;
        for (int y = 50 + 100; y < 50 + 270; y += 7)
            for (int x = 100 + 60; x < 100 + 420; x += 7) colours.insert(pixel(x, y));
        return colours.size();
    };
    const bool painted = pump_until([&] {
        if (shot) g_object_unref(shot);
        int ox, oy;
        gdk_window_get_origin(gtk_widget_get_window(page), &ox, &oy);
        shot = gdk_pixbuf_get_from_window(root, ox, oy, 800, 500);
        return shot && pixel(20, 20) == Rgb{255, 0, 0} &&
               pixel(kHoleX + kHoleW / 2, kHoleY + kHoleH / 2) == Rgb{0, 255, 0} && frame_colours() > 10;
    }, std::chrono::seconds(30));  // a busy machine may take a while to decode the first frame
    ASSERT_NE(shot, nullptr);
    const auto dir = std::filesystem::path(ORVANE_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(dir);
    gdk_pixbuf_save(shot, (dir / "native-video.png").c_str(), "png", nullptr, nullptr);
    EXPECT_TRUE(painted) << "the page and the video frame never showed together";
    EXPECT_EQ(pixel(kHoleX + kHoleW / 2, kHoleY + kHoleH / 2), (Rgb{0, 255, 0}));  // the page's toast
    EXPECT_EQ(pixel(20, 20), (Rgb{255, 0, 0}));                                      // the page
    EXPECT_EQ(pixel(100 + 30, 50 + 135), (Rgb{0, 0, 0}));                            // letterbox
    EXPECT_GT(frame_colours(), 10u) << "the video frame was not drawn";
    g_object_unref(shot);

    // Zoom covers the container; the container clips the overflow.
    call("set_resize_mode", {{"mode", "zoom"}});
    pump_for(std::chrono::milliseconds(50));
    v = in_page(vwin);
    EXPECT_EQ(v.x - c.x, 0);
    EXPECT_EQ(v.y - c.y, -45);
    EXPECT_EQ(v.width, 480);
    EXPECT_EQ(v.height, 360);

    // Without cut-outs the shape is the whole container again.
    call("set_bounds", {{"x", 100}, {"y", 50}, {"w", 480}, {"h", 270}});
    pump_for(std::chrono::milliseconds(50));
    rects = XShapeGetRectangles(dpy, GDK_WINDOW_XID(outer), ShapeBounding, &count, &ordering);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(rects[0].width, 480);
    EXPECT_EQ(rects[0].height, 270);
    XFree(rects);

    // Hidden by the page, by an empty rectangle, and by stop.
    call("set_bounds", {{"x", 100}, {"y", 50}, {"w", 480}, {"h", 270}, {"visible", false}});
    pump_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(gdk_window_is_visible(cwin));
    call("set_bounds", {{"x", 100}, {"y", 50}, {"w", 0}, {"h", 270}, {"visible", true}});
    pump_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(gdk_window_is_visible(cwin));
    call("set_bounds", {{"x", 100}, {"y", 50}, {"w", 480}, {"h", 270}, {"visible", true}});
    pump_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(gdk_window_is_visible(cwin));
    call("stop");
    pump_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(gdk_window_is_visible(cwin));
    // A load shows it again at the last rectangle, until the page says otherwise.
    call("load", {{"url", server.url("/media/hls/index.m3u8")}});
    pump_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(gdk_window_is_visible(cwin));
    EXPECT_EQ(in_page(cwin).x, 100);
    call("stop");

    // A second attach builds nothing more.
    player->attach(window);
    pump_for(std::chrono::milliseconds(20));
    EXPECT_EQ(overlay_children().size(), 2u);
}

TEST_F(VideoWindow, AWindowWithoutOverlayGetsItsChildWrapped) {
    GtkWidget* plain = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* content = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(plain), content);
    gtk_widget_show_all(plain);
    player->attach(plain);
    ASSERT_TRUE(pump_until([&] { return logged("Linux video engine attached (libVLC)"); }));
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(plain));
    ASSERT_TRUE(GTK_IS_OVERLAY(child));
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(child)), content);
    player.reset();
    gtk_widget_destroy(plain);
}

TEST_F(VideoWindow, NullOrForeignTargetsAttachNothing) {
    player->attach(nullptr);
    GtkWidget* label = gtk_label_new("not a window");
    g_object_ref_sink(label);
    player->attach(label);
    pump_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(logged("Linux video engine attached (libVLC)"));
    EXPECT_EQ(overlay_children().size(), 1u);
    g_object_unref(label);
}

}  // namespace
}  // namespace orvane::native_video
