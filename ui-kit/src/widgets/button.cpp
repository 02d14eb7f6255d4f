#include "lumet/ui/button.hpp"

#include "lumet/ui/button_icons.hpp"
#include "lumet/ui/host.hpp"
#include "lumet/ui/theme.hpp"

#include <algorithm>

namespace lumet::ui {

namespace {
constexpr double kHeight = 22;
constexpr double kPadding = 8;
constexpr double kIcon = 14;
constexpr double kIconGap = 4;

TextStyle labelStyle(Color color) {
    TextStyle s;
    s.size = 12;
    s.weight = 400;
    s.color = color;
    s.trimming = 1;
    return s;
}
}  // namespace

Button::Button(std::string label) : label_(std::move(label)) {}

void Button::setLabel(std::string label) {
    label_ = std::move(label);
    requestLayout();
}
void Button::setVariant(int variant) {
    variant_ = variant;
    requestRedraw();
}
void Button::setIcon(std::optional<std::uint16_t> icon) {
    icon_ = icon;
    requestLayout();
}
void Button::setAutoIcon(bool on) {
    autoIcon_ = on;
    requestLayout();
}
void Button::setMinWidth(double width) {
    minWidth_ = width;
    requestLayout();
}

std::optional<std::pair<std::uint16_t, bool>> Button::effectiveIcon() const {
    if (icon_) return std::make_pair(*icon_, false);
    if (!autoIcon_ || variant_ == 4) return std::nullopt;
    if (auto m = matchButtonIcon(label_)) return std::make_pair(m->icon, m->iconAfter);
    return std::nullopt;
}

void Button::click() {
    if (enabled() && onClick_) onClick_();
}

Size Button::measure(const Size&) {
    double width = 2 * kPadding;
    const bool hasLabel = !label_.empty() && host();
    if (hasLabel) width += host()->measureText(label_, labelStyle(0xFF000000), 0).width;
    if (effectiveIcon()) width += kIcon + (hasLabel ? kIconGap : 0);
    return {std::max(width, minWidth_), kHeight};
}

void Button::paint(Canvas& canvas) {
    if (!host()) return;
    const ThemePalette& p = themePalette(host()->theme());
    Color fill, text;
    if (!enabled()) {
        fill = p.disabledFill, text = p.disabledText;
    } else if (variant_ == 1) {
        fill = pressed() ? p.accentPressed : hovered() ? p.accentHover : p.accent, text = p.onAccent;
    } else if (variant_ == 2) {
        fill = pressed() ? p.dangerPressed : hovered() ? p.dangerHover : p.danger, text = p.onDanger;
    } else if (variant_ == 4) {
        fill = 0, text = p.link;
    } else {
        fill = pressed() ? p.buttonPressed : hovered() ? p.buttonHover : p.button, text = p.buttonText;
    }
    canvas.drawBox(bounds_, BoxStyle{fill, 4, enabled() ? 0.0 : 1.0, p.disabledBorder});
    if (focused() && focusVisible()) canvas.strokeRoundedRect(bounds_, 4, 1, 1, p.focusRing);
    const auto icon = effectiveIcon();
    const bool hasLabel = !label_.empty();
    const TextStyle style = labelStyle(text);
    const double textWidth = hasLabel ? host()->measureText(label_, style, 0).width : 0;
    const double content = textWidth + (icon ? kIcon + (hasLabel ? kIconGap : 0) : 0);
    double x = bounds_.x + std::max(kPadding, (bounds_.width - content) / 2);
    const double iconY = bounds_.y + (bounds_.height - kIcon) / 2;
    if (icon && !icon->second) {
        canvas.drawIcon(icon->first, {x, iconY, kIcon, kIcon}, text, 1, p.accent);
        x += kIcon + (hasLabel ? kIconGap : 0);
    }
    if (hasLabel) {
        const double room = std::max(0.0, bounds_.x + bounds_.width - kPadding - x);
        canvas.drawText(label_, {x, bounds_.y, std::min(textWidth + 1, room), bounds_.height}, style, 1);
        x += textWidth + kIconGap;
    }
    if (icon && icon->second) canvas.drawIcon(icon->first, {x, iconY, kIcon, kIcon}, text, 1, p.accent);
}

bool Button::onMouseDown(const MouseEvent& e) { return e.button == 1; }

bool Button::onMouseUp(const MouseEvent& e) {
    if (e.button != 1) return false;
    if (pressed() && rectContains(bounds_, e.position)) click();
    return true;
}

bool Button::onKeyDown(const KeyEvent& e) {
    if (e.key == 13) {
        if (!e.repeat) click();
        return true;
    }
    if (e.key == 32) {
        spaceDown_ = true;
        return true;
    }
    return false;
}

bool Button::onKeyUp(const KeyEvent& e) {
    if (e.key != 32) return false;
    const bool wasDown = spaceDown_;
    spaceDown_ = false;
    if (wasDown) click();
    return true;
}

void Button::onStateChanged() {
    if (!focused()) spaceDown_ = false;
    requestRedraw();
}

}  // namespace lumet::ui
