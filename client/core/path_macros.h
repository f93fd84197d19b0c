// Path macros of registry and set-up texts: tokens written between '<' and
// '>' (compared without case) stand for the program's paths, names and
// standard folders. The forms whose name ends in STRING_ double every
// backslash of their value, for registry file text.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace fwc {

// The value of a token (the upper-case name between the brackets), or
// nothing when the token is unknown.
using MacroLookup = std::function<std::optional<std::string>(const std::string &token)>;

// The program's own values: its file path, folders, names and the SDK's
// standard folders as native paths.
std::optional<std::string> ProgramMacroValue(const std::string &token);

// Replaces every token that has a non-empty value; tokens without one stay
// with their brackets. The scan goes on after each inserted value, so a
// value that itself holds a token is never expanded again.
std::string ExpandPathMacros(const std::string &text, const MacroLookup &lookup);
std::string ExpandPathMacros(const std::string &text);

}  // namespace fwc
