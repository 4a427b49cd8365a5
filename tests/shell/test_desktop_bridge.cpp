// The window-free rules of the page bridge: key, messages, allow-list, navigation, opener.
#include <gtest/gtest.h>

#include <set>

#include "shell/desktop_bridge.h"
#include "support/deep_json.h"

namespace orvane::desktop {
namespace {

// 16 random bytes in Z85 become 20 characters, 5 for every 4 bytes. Quotes, backslash, space and
// newline would need escaping in quoted text, so none may appear. All 20 draws must differ.
TEST(InvokeKey, Z85OfSixteenRandomBytes) {
    // The reference vector of the Z85 specification.
    const unsigned char hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(z85_encode(hello, sizeof hello), "HelloWorld");
    std::set<std::string> keys;
    for (int i = 0; i < 20; ++i) {
        const std::string key = make_invoke_key();
        EXPECT_EQ(key.size(), 20u);
        EXPECT_EQ(key.find_first_of("\"'\\ \n"), std::string::npos) << key;
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 20u);
}

TEST(BridgeMessage, AcceptsOnlyWellFormedMessagesWithOurKey) {
    const std::string key = "0123456789abcdefghij";
    std::string why;
    auto call = read_bridge_message(Json{{"key", key}, {"cmd", "app_info"}}, key, &why);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->cmd, "app_info");
    // A missing args member becomes an empty object.
    EXPECT_EQ(call->args, Json::object());
    call = read_bridge_message(Json{{"key", key}, {"cmd", "x"}, {"args", {{"id", 3}}}}, key, &why);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->args["id"], 3);

    struct Refused {
        const char* name;
        Json message;
        const char* reason;
    };
    const Refused refused[] = {
        {"no key", Json{{"cmd", "app_info"}}, "invalid invoke key"},
        {"wrong key", Json{{"key", "0123456789abcdefghiX"}, {"cmd", "app_info"}}, "invalid invoke key"},
        {"key prefix", Json{{"key", "0123456789"}, {"cmd", "app_info"}}, "invalid invoke key"},
        {"key not text", Json{{"key", 5}, {"cmd", "app_info"}}, "invalid invoke key"},
        {"not an object", Json::array({key, "app_info"}), "invalid message"},
        {"no command", Json{{"key", key}}, "invalid message: no command name"},
        {"args not an object", Json{{"key", key}, {"cmd", "x"}, {"args", Json::array()}},
         "invalid message: args must be an object"},
    };
    for (const auto& r : refused) {
        // The reason is cleared first, so a text left by an earlier case cannot pass.
        why.clear();
        // The key must match exactly, as text: a prefix or a number is refused with the same
        // reason.
        EXPECT_FALSE(read_bridge_message(r.message, key, &why)) << r.name;
        EXPECT_EQ(why, r.reason) << r.name;
    }
}

TEST(BridgeMessage, TextThatIsNoJsonOrTooDeepIsRefused) {
    const std::string key = "0123456789abcdefghij";
    std::string why;
    auto call = read_bridge_message_text(R"({"key":"0123456789abcdefghij","cmd":"x","args":{"a":[[1]]}})", key, &why);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->args, Json::parse(R"({"a":[[1]]})"));
    EXPECT_TRUE(call->repeats.empty());

    // Keys named twice inside the arguments go on with their places in them.
    call = read_bridge_message_text(
        R"({"key":"0123456789abcdefghij","cmd":"x","cmd":"y","args":{"q":{"a":1,"a":2},"n":1,"n":2}})", key, &why);
    ASSERT_TRUE(call);
    // For a repeated key, the last value wins, both for cmd and inside args. repeats lists only
    // duplicates inside args, each as a pointer to the object within args ("" for args itself)
    // plus the key; the doubled cmd adds no entry.
    EXPECT_EQ(call->cmd, "y");
    EXPECT_EQ(call->args, Json::parse(R"({"q":{"a":2},"n":2})"));
    ASSERT_EQ(call->repeats.size(), 2u);
    EXPECT_EQ(call->repeats[0].object.to_string(), "/q");
    EXPECT_EQ(call->repeats[0].key, "a");
    EXPECT_EQ(call->repeats[1].object.to_string(), "");
    EXPECT_EQ(call->repeats[1].key, "n");

    const std::string deep_args =
        R"({"key":"0123456789abcdefghij","cmd":"x","args":{"a":)" + testing::deep_json_arrays() + "}}";
    // The 256-level limit counts the whole message, so depth reached inside args is refused like
    // depth at the top.
    EXPECT_FALSE(read_bridge_message_text(deep_args, key, &why));
    EXPECT_EQ(why, "invalid message: JSON nested deeper than 256 levels");
    EXPECT_FALSE(read_bridge_message_text(testing::deep_json_objects(), key, &why));
    EXPECT_EQ(why, "invalid message: JSON nested deeper than 256 levels");
    EXPECT_FALSE(read_bridge_message_text("{", key, &why));
    // Malformed text is refused with the same prefix; the parser's detail follows it.
    EXPECT_EQ(why.rfind("invalid message: ", 0), 0u) << why;
}

TEST(ShellAllowList, AllowsThePagesOperationsOnly) {
    for (const char* op : {"plugin:event|listen", "plugin:event|unlisten", "plugin:dialog|open", "plugin:dialog|save",
                           "plugin:opener|open_url", "plugin:process|exit", "plugin:process|restart",
                           "plugin:updater|check", "plugin:window|set_fullscreen", "plugin:notification|notify"}) {
        EXPECT_TRUE(shell_operation_allowed(op)) << op;
    }
    for (const char* op : {"plugin:opener|open_path", "plugin:fs|read_file", "plugin:shell|execute",
                           "plugin:window|create", "plugin:process|kill", "plugin:event|listen "}) {
        EXPECT_FALSE(shell_operation_allowed(op)) << op;
    }
    EXPECT_EQ(not_allowed_text("plugin:opener|open_path"), "Command plugin:opener|open_path not allowed by ACL");
    EXPECT_EQ(not_found_text("nope"), "Command nope not found");
    EXPECT_TRUE(is_shell_operation("plugin:event|listen"));
    // Plugin operations are told apart from the app's own commands such as get_settings.
    EXPECT_FALSE(is_shell_operation("get_settings"));
}

TEST(Navigation, StaysOnTheAppAndSendsFollowedWebLinksOut) {
    struct Case {
        const char* uri;
        bool link;
        NavigationVerdict expected;
    };
    // The app host must match exactly: a longer host, user info before the host, or another host
    // is blocked. Web and mail addresses go out only when the navigation is a followed link. File,
    // script and data addresses, and the empty string, are blocked either way.
    const Case cases[] = {
        {"orvane://app/index.html", false, NavigationVerdict::Allow},
        {"orvane://app/", true, NavigationVerdict::Allow},
        {"orvane://app", false, NavigationVerdict::Allow},
        {"orvane://app.evil.example/index.html", false, NavigationVerdict::Block},
        {"orvane://app@evil/index.html", false, NavigationVerdict::Block},
        {"orvane://other/index.html", false, NavigationVerdict::Block},
        {"about:blank", false, NavigationVerdict::Allow},
        {"https://example.org/", true, NavigationVerdict::OpenExternally},
        {"https://example.org/", false, NavigationVerdict::Block},  // a script's redirect of the window
        {"http://127.0.0.1:9/x", true, NavigationVerdict::OpenExternally},
        {"mailto:someone@example.org", true, NavigationVerdict::OpenExternally},
        {"file:///etc/passwd", false, NavigationVerdict::Block},  // a dropped file
        {"file:///etc/passwd", true, NavigationVerdict::Block},
        {"javascript:alert(1)", true, NavigationVerdict::Block},
        {"data:text/html,hi", true, NavigationVerdict::Block},
        {"", false, NavigationVerdict::Block},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(navigation_verdict(c.uri, c.link), c.expected) << c.uri;
    }
}

TEST(Opener, OpensWebMailAndTelephoneAddressesOnly) {
    for (const char* url : {"https://www.example.org/watch?v=1", "http://example.org", "HTTPS://EXAMPLE.ORG/",
                            "mailto:a@example.org", "tel:+33123456789"}) {
        EXPECT_TRUE(opener_allows(url)) << url;
    }
    for (const char* url : {"file:///etc/passwd", "https://", "http:///path", "javascript:alert(1)",
                            "smb://server/share", "/etc/passwd", "", "ftp://example.org/", "vnc://h"}) {
        EXPECT_FALSE(opener_allows(url)) << url;
    }
}

}  // namespace
}  // namespace orvane::desktop
