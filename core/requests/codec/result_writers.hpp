#pragma once
// Small pieces every result writer uses. For the writers' .cpp files only: it brings in the full
// JSON header.

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace velbra::requests::codec {

// The items in order, each through `write`.
template <class Item, class Write>
nlohmann::json writeArray(const std::vector<Item>& items, Write write) {
  nlohmann::json out = nlohmann::json::array();
  for (const Item& item : items) out.push_back(write(item));
  return out;
}

// Plain values (texts, numbers) in order; an array even when there are none.
template <class Value>
nlohmann::json writeValues(const std::vector<Value>& values) {
  nlohmann::json out = nlohmann::json::array();
  for (const Value& value : values) out.push_back(value);
  return out;
}

// The value, or null when absent.
template <class T>
nlohmann::json valueOrNull(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace velbra::requests::codec
