#pragma once
// The page's files, embedded at build time: path ("/index.html") to bytes
// and content type.
#include <cstddef>
#include <string_view>
#include <vector>

namespace orvane {

struct Asset {
    std::string_view path;
    const unsigned char* data;
    std::size_t size;
    std::string_view content_type;
};

const std::vector<Asset>& asset_table();
const Asset* find_asset(std::string_view path);

}  // namespace orvane
