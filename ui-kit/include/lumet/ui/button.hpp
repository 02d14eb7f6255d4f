#pragma once
// A push button with a label and an optional icon (explicit, or found from the label).
#include "lumet/ui/widget.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lumet::ui {

class Button : public Widget {
public:
    // Variants: 0 default, 1 primary, 2 danger, 3 icon button, 4 text-style button.
    explicit Button(std::string label = {});

    void setLabel(std::string label);
    const std::string& label() const { return label_; }
    void setVariant(int variant);
    int variant() const { return variant_; }
    void setIcon(std::optional<std::uint16_t> icon);
    void setAutoIcon(bool on);
    void setMinWidth(double width);
    void setOnClick(std::function<void()> onClick) { onClick_ = std::move(onClick); }
    // The icon drawn and whether it follows the label; empty without one.
    std::optional<std::pair<std::uint16_t, bool>> effectiveIcon() const;
    void click();

    Size measure(const Size& available) override;
    int cursor() override { return 2; }
    bool isFocusable() override { return true; }
    bool stretchesX() override { return false; }
    bool stretchesY() override { return false; }
    void paint(Canvas& canvas) override;
    bool onMouseDown(const MouseEvent& e) override;
    bool onMouseUp(const MouseEvent& e) override;
    bool onKeyDown(const KeyEvent& e) override;
    bool onKeyUp(const KeyEvent& e) override;
    void onStateChanged() override;

private:
    std::string label_;
    int variant_ = 0;
    std::optional<std::uint16_t> icon_;
    bool autoIcon_ = true;
    double minWidth_ = 0;
    bool spaceDown_ = false;
    std::function<void()> onClick_;
};

}  // namespace lumet::ui
