#include "client/platform_family.h"

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

namespace nadrel {

namespace {

std::optional<PlatformFamily> g_override;

constexpr PlatformFamily built_family() {
#if defined(_WIN32)
  return PlatformFamily::windows;
#elif defined(__ANDROID__)
  return PlatformFamily::android;
#elif defined(__APPLE__)
#if TARGET_OS_IPHONE
  return PlatformFamily::ios;
#else
  return PlatformFamily::macos;
#endif
#else
  return PlatformFamily::linux_desktop;
#endif
}

}  // namespace

PlatformFamily platform_family() { return g_override.value_or(built_family()); }

void set_platform_family(std::optional<PlatformFamily> family) { g_override = family; }

bool is_mobile(PlatformFamily family) {
  return family == PlatformFamily::android || family == PlatformFamily::ios;
}

std::string_view platform_family_name(PlatformFamily family) {
  switch (family) {
    case PlatformFamily::windows:
      return "windows";
    case PlatformFamily::macos:
      return "macos";
    case PlatformFamily::linux_desktop:
      return "linux";
    case PlatformFamily::android:
      return "android";
    case PlatformFamily::ios:
      return "ios";
  }
  return "linux";
}

}  // namespace nadrel
