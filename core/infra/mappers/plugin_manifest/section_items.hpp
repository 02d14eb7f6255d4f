#pragma once
// Reading every item of an optional array section at "manifest.<key>[i]". For the section
// readers' .cpp files only: it brings in the full JSON header.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "shared/schema/schema.hpp"

namespace velbra::infra::mappers::manifest {

template <class Item, class Reader>
void readItems(const nlohmann::json* items, std::string_view key, std::vector<Item>& out,
               Reader read) {
  if (items == nullptr) return;
  const std::string path = shared::schema::fieldPath("manifest", key);
  for (std::size_t i = 0; i < items->size(); ++i) {
    out.push_back(read((*items)[i], shared::schema::itemPath(path, i)));
  }
}

}  // namespace velbra::infra::mappers::manifest
