#pragma once
// What the page learns about the program hosting it, as the frozen object
// window.__ORVANE_HOST__ = {transport, token, platform, nativePlayer}.
#include <string>
#include <string_view>

#include "core/json.h"

namespace orvane {

struct HostDescriptor {
    std::string transport;  // "webkit" (desktop window) or "http" (headless server)
    std::string token;      // the secret the page presents with each call
    std::string platform = "linux";
    bool native_player = false;
};

Json host_descriptor_json(const HostDescriptor& host);

// The statement that defines window.__ORVANE_HOST__ (no <script> tags).
std::string host_descriptor_script(const HostDescriptor& host);

// The page with the descriptor defined by an inline script before any of
// its own scripts (right after <head>, else at the very start).
std::string inject_host_descriptor(std::string_view html, const HostDescriptor& host);

}  // namespace orvane
