#pragma once
// A vertically scrolling viewport around one content widget.
#include "lumet/ui/widget.hpp"

#include <memory>

namespace lumet::ui {

class ScrollArea : public Widget {
public:
    ScrollArea() = default;

    void setContent(std::unique_ptr<Widget> content);
    Widget* content() const { return content_; }
    void setFillHeight(bool fill);
    void setMaxHeight(double maxHeight);
    void setScrollY(double y);
    double scrollY() const { return scrollY_; }
    void scrollIntoView(const Rect& r);

    Size measure(const Size& available) override;
    Size minimumSize() override;
    void layout(const Rect& rect) override;
    void paintChildren(Canvas& canvas) override;
    Widget* hitTest(const Point& p) override;
    bool onWheel(const MouseEvent& e) override;
    void onDescendantFocused(Widget* descendant) override;

private:
    double maxScroll() const;

    Widget* content_ = nullptr;
    bool fillHeight_ = false;
    double maxHeight_ = 0;
    double scrollY_ = 0;
    double contentHeight_ = 0;
};

}  // namespace lumet::ui
