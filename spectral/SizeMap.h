#pragma once

#include <map>

namespace VedudIzura
{

// Frees every node of a size-keyed map of pointers, head included; the pointed-to values
// are left alone (their owner frees them first).
template <class Key, class Value, class Compare, class Alloc>
void destroy_size_map (std::map<Key, Value*, Compare, Alloc>& map)
{
    std::map<Key, Value*, Compare, Alloc>().swap (map);
}

} // namespace VedudIzura
