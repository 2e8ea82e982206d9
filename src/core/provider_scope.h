#pragma once

#include "core/registry.h"

namespace kestrow {

/// The root registry that the screens read. The program sets it once at start-up; tests set
/// their own before loading a screen.
class ProviderScope {
public:
    static Registry &root();
    static void setRoot(Registry *registry);
    /// Whether a root is set: items that can also be drawn on their own ask before reading it.
    static bool hasRoot();
};

} // namespace kestrow
