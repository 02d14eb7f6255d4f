#pragma once
// Reading a bounded JSON array item by item, each item with its own path in the messages.
// For readers' .cpp files only: it brings in the full JSON header.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "shared/schema/schema.hpp"

namespace velbra::shared::schema {

// Bounds of an array's length; empty means no bound.
using ItemCount = std::optional<std::size_t>;

template <class Item, class ReadItem>
std::vector<Item> readArray(const nlohmann::json& value, std::string_view path, ItemCount minCount,
                            ItemCount maxCount, ReadItem readItem) {
  const nlohmann::json& array = requireArray(value, path, minCount, maxCount);
  std::vector<Item> items;
  items.reserve(array.size());
  for (std::size_t i = 0; i < array.size(); ++i) {
    items.push_back(readItem(array[i], itemPath(path, i)));
  }
  return items;
}

}  // namespace velbra::shared::schema
