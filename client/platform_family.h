#pragma once
// Which family of operating system the client runs on. The update path differs per family (a
// desktop copy that restarts, a pack mounted in place, a phone that must be reopened), so the
// family is asked in one place, and tests set it to walk every path on one machine.
//
// Lifetime: process-wide; set_platform_family is meant for tests and is main-thread only.
#include <optional>
#include <string_view>

namespace nadrel {

// `linux_desktop` stands for Linux and any other desktop system (the name `linux` alone is a macro
// in GNU modes).
enum class PlatformFamily { windows, macos, linux_desktop, android, ios };

// The family this build runs on, unless a test set another.
PlatformFamily platform_family();
// std::nullopt goes back to the real family.
void set_platform_family(std::optional<PlatformFamily> family);

// Phones and tablets: Android and iOS.
bool is_mobile(PlatformFamily family);
std::string_view platform_family_name(PlatformFamily family);

}  // namespace nadrel
