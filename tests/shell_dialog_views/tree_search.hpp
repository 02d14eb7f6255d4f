#pragma once
// Finding widgets of a kind in a view's tree, in paint order.

#include <string>
#include <vector>

#include "lumet/ui/field.hpp"
#include "lumet/ui/widget.hpp"

namespace velbra::dialogtest {

template <typename T>
void collectWidgets(lumet::ui::Widget* w, std::vector<T*>& out) {
  if (w == nullptr) return;
  if (auto* t = dynamic_cast<T*>(w)) out.push_back(t);
  for (const auto& child : w->children()) collectWidgets(child.get(), out);
}

template <typename T>
std::vector<T*> widgetsOf(lumet::ui::Widget* root) {
  std::vector<T*> out;
  collectWidgets(root, out);
  return out;
}

// The texts of the State lines shown in a tree, with "!" before those in error mode.
inline std::vector<std::string> stateTexts(lumet::ui::Widget* root) {
  std::vector<std::string> texts;
  for (auto* s : widgetsOf<lumet::ui::State>(root))
    if (s->visible()) texts.push_back((s->error() ? "!" : "") + s->label()->text());
  return texts;
}

inline std::string tooltipOf(const lumet::ui::Widget* w) { return w->tooltip() ? w->tooltip()->text : "<none>"; }

}  // namespace velbra::dialogtest
