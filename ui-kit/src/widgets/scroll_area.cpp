#include "lumet/ui/scroll_area.hpp"

#include "lumet/ui/host.hpp"

#include <algorithm>

namespace lumet::ui {

void ScrollArea::setContent(std::unique_ptr<Widget> content) {
    if (content_) removeChild(content_);
    content_ = content ? addChild(std::move(content)) : nullptr;
    scrollY_ = 0;
    requestRedraw();
}

void ScrollArea::setFillHeight(bool fill) {
    fillHeight_ = fill;
    requestRedraw();
}

void ScrollArea::setMaxHeight(double maxHeight) {
    maxHeight_ = maxHeight;
    requestRedraw();
}

double ScrollArea::maxScroll() const {
    const double over = contentHeight_ - bounds_.height;
    return over > 0.1 ? over : 0;  // overflow of 0.1 DIP or less counts as none
}

void ScrollArea::setScrollY(double y) {
    const double s = host() ? host()->scale() : 1.0;
    const double snapped = snapToPixel(std::clamp(y, 0.0, maxScroll()), s > 0 ? s : 1.0);
    if (snapped == scrollY_) return;
    scrollY_ = snapped;
    layout(bounds_);
    requestRedraw();
}

void ScrollArea::scrollIntoView(const Rect& r) {
    const double top = r.y - bounds_.y + scrollY_;  // in content coordinates
    const double bottom = top + r.height;
    double y = scrollY_;
    if (top < y) {
        y = top;
    } else if (bottom > y + bounds_.height) {
        y += std::min(bottom - (y + bounds_.height), top - y);
    }
    setScrollY(y);
}

Size ScrollArea::measure(const Size& available) {
    if (!content_) return {available.width, 0};
    Size s = content_->measure({available.width, 0});
    if (maxHeight_ > 0) s.height = std::min(s.height, maxHeight_);
    return {available.width > 0 ? available.width : s.width, s.height};
}

Size ScrollArea::minimumSize() { return content_ ? Size{content_->minimumSize().width, 0} : Size{}; }

void ScrollArea::layout(const Rect& rect) {
    bounds_ = rect;
    if (!content_) return;
    contentHeight_ = fillHeight_ ? rect.height : content_->measure({rect.width, 0}).height;
    scrollY_ = std::clamp(scrollY_, 0.0, maxScroll());
    content_->layout({rect.x, rect.y - scrollY_, rect.width, std::max(contentHeight_, fillHeight_ ? rect.height : 0.0)});
}

void ScrollArea::paintChildren(Canvas& canvas) {
    canvas.pushClip(bounds_, 0);
    Widget::paintChildren(canvas);
    canvas.popClip();
}

Widget* ScrollArea::hitTest(const Point& p) {
    if (!visible() || !rectContains(bounds_, p)) return nullptr;
    return Widget::hitTest(p);
}

bool ScrollArea::onWheel(const MouseEvent& e) {
    if (maxScroll() <= 0) return false;
    setScrollY(scrollY_ - e.wheelDelta * 48);
    return true;
}

void ScrollArea::onDescendantFocused(Widget* descendant) {
    if (descendant) scrollIntoView(descendant->focusRect());
}

}  // namespace lumet::ui
