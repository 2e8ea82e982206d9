/*
 * Keeps one unowned pointer to the root registry; root() aborts the process while it is null, so
 * code that may run without one asks hasRoot() first.
 */
#include "core/provider_scope.h"

#include <cstdio>
#include <cstdlib>

namespace kestrow {
namespace {
Registry *g_root = nullptr;
}

Registry &ProviderScope::root()
{
    if (!g_root) {
        std::fputs("kestrow: no root registry set\n", stderr);
        std::abort();
    }
    return *g_root;
}

bool ProviderScope::hasRoot()
{
    return g_root != nullptr;
}

void ProviderScope::setRoot(Registry *registry)
{
    g_root = registry;
}

} // namespace kestrow
