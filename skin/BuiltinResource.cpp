/*
 * Finds a compiled-in resource by a linear scan of the generated table, matching names exactly; an
 * unknown name yields an empty view.
 */
#include "skin/BuiltinResource.h"

#include <iterator>

#include "skin/BuiltinResourceData.inc"

std::string_view BuiltinResource(std::string_view name) {
    for (const BuiltinResourceEntry& entry : kBuiltinResources)
        if (name == entry.name) return {reinterpret_cast<const char*>(entry.data), entry.size};
    return {};
}

const BuiltinResourceEntry* BuiltinResources(unsigned& count) {
    count = static_cast<unsigned>(std::size(kBuiltinResources));
    return kBuiltinResources;
}
