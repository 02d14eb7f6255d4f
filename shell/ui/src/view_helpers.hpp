#pragma once
// Small pieces the views share: adding a child and keeping its own type, and the icon-only
// ghost button of panels and rows (its label is its tooltip).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "lumet/ui/button.hpp"
#include "lumet/ui/widget.hpp"

namespace velbra::win32::ui {

template <typename T>
T* adopt(lumet::ui::Widget& parent, std::unique_ptr<T> child) {
  return static_cast<T*>(parent.addChild(std::move(child)));
}

inline std::unique_ptr<lumet::ui::Button> toolButton(const char* label, std::uint16_t icon,
                                                     std::function<void()> onClick) {
  auto button = std::make_unique<lumet::ui::Button>(label);
  button->setVariant(lumet::ui::ButtonVariant::Ghost);
  button->setIconOnly(true);
  button->setWide(true);
  button->setIcon(icon);
  button->setTooltip(std::string(label));
  button->setOnClick(std::move(onClick));
  return button;
}

}  // namespace velbra::win32::ui
