#pragma once
// A row or column of children with a gap and padding; Stack is the vertical one with a
// 10-DIP gap whose children stretch across.
#include "lumet/ui/widget.hpp"

namespace lumet::ui {

class FlexBox : public Widget {
public:
    enum class Direction { Row, Column };
    explicit FlexBox(Direction direction = Direction::Row);

    void setGap(double gap);
    void setPadding(const Insets& padding);
    double gap() const { return gap_; }
    const Insets& padding() const { return padding_; }

    Size measure(const Size& available) override;
    Size minimumSize() override;
    void layout(const Rect& rect) override;

private:
    Direction direction_;
    double gap_ = 0;
    Insets padding_;
};

class Stack : public FlexBox {
public:
    Stack();
};

}  // namespace lumet::ui
