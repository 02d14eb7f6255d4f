#include "lumet/ui/flex_box.hpp"

#include <algorithm>

namespace lumet::ui {

FlexBox::FlexBox(Direction direction) : direction_(direction) {}

void FlexBox::setGap(double gap) {
    gap_ = gap;
    requestRedraw();
}
void FlexBox::setPadding(const Insets& padding) {
    padding_ = padding;
    requestRedraw();
}

Size FlexBox::measure(const Size& available) {
    const double innerW = available.width > 0 ? std::max(0.0, available.width - padding_.left - padding_.right) : 0;
    double main = 0, cross = 0;
    int n = 0;
    for (const auto& child : children()) {
        if (!child->visible()) continue;
        const Size s = child->measure({innerW, 0});
        if (direction_ == Direction::Column) {
            main += s.height, cross = std::max(cross, s.width);
        } else {
            main += s.width, cross = std::max(cross, s.height);
        }
        ++n;
    }
    if (n > 1) main += gap_ * (n - 1);
    const double padW = padding_.left + padding_.right, padH = padding_.top + padding_.bottom;
    if (direction_ == Direction::Column) return {available.width > 0 ? available.width : cross + padW, main + padH};
    return {main + padW, cross + padH};
}

Size FlexBox::minimumSize() {
    double main = 0, cross = 0;
    int n = 0;
    for (const auto& child : children()) {
        if (!child->visible()) continue;
        const Size s = child->minimumSize();
        if (direction_ == Direction::Column) {
            main += s.height, cross = std::max(cross, s.width);
        } else {
            main += s.width, cross = std::max(cross, s.height);
        }
        ++n;
    }
    if (n > 1) main += gap_ * (n - 1);
    const double padW = padding_.left + padding_.right, padH = padding_.top + padding_.bottom;
    return direction_ == Direction::Column ? Size{cross + padW, main + padH} : Size{main + padW, cross + padH};
}

void FlexBox::layout(const Rect& rect) {
    bounds_ = rect;
    const double x0 = rect.x + padding_.left, y0 = rect.y + padding_.top;
    const double innerW = std::max(0.0, rect.width - padding_.left - padding_.right);
    const double innerH = std::max(0.0, rect.height - padding_.top - padding_.bottom);
    double pos = direction_ == Direction::Column ? y0 : x0;
    for (const auto& child : children()) {
        if (!child->visible()) continue;
        if (direction_ == Direction::Column) {
            const Size s = child->measure({innerW, 0});
            child->layout({x0, pos, child->stretchesX() ? innerW : std::min(s.width, innerW), s.height});
            pos += s.height + gap_;
        } else {
            const Size s = child->measure({0, innerH});
            child->layout({pos, y0, s.width, child->stretchesY() ? innerH : std::min(s.height, innerH)});
            pos += s.width + gap_;
        }
    }
}

Stack::Stack() : FlexBox(Direction::Column) { setGap(10); }

}  // namespace lumet::ui
