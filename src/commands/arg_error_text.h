#pragma once
// The texts of argument errors, worded as the page has always received them
// ("invalid type: integer `5`, expected a string").
#include <string>

#include "core/json.h"

namespace orvane {

// How a value of the wrong kind is named: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_arg_value(const Json& value);

std::string invalid_type_text(const Json& found, const char* expected);
std::string invalid_value_text(const Json& found, const char* expected);
std::string missing_key_text(const std::string& command, const std::string& key);
// The whole text of one argument that could not be read.
std::string invalid_args_text(const std::string& key, const std::string& command, const std::string& reason);

}  // namespace orvane
