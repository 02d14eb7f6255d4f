#pragma once
// A pop-up menu of items at a point that reports the chosen item's id once, after the
// menu has closed and focus has gone back to the widget that had it. The ContextMenu is an
// invisible widget its owner keeps in its tree; while the menu is open it holds the focus
// and forwards keys and characters to the popup, a layered overlay of the Root.
//
// The popup is reached through ContextMenuPopup, so that any menu popup can serve; the one
// built in (makeInWindowMenuPopup) draws a plain list with submenus inside the window.
#include "lumet/ui/widget.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumet::ui {

struct ContextMenuItem {
    std::string id;
    std::string label;
    bool disabled = false;
    std::vector<ContextMenuItem> children;  // a submenu when not empty
    char accessKey = 0;                     // ASCII, matched case-insensitively
};

// How a popup reports to its owner.
class ContextMenuPopupOwner {
public:
    virtual ~ContextMenuPopupOwner() = default;
    // Indices from the top menu down to the chosen item.
    virtual void itemActivated(const std::vector<int>& path) = 0;
    // Escape in the top menu passes true, Tab false.
    virtual void closeMenus(bool refocus) = 0;
    // -1 or +1 for Left or Right in the top menu.
    virtual void moveMenu(int direction) = 0;
    // The widget the Root reported when it dismissed a submenu overlay, or null.
    virtual void popupDismissed(Widget* clicked) = 0;
};

// What the context menu needs of a popup: a widget to push as an overlay, placed below (or
// above) a rectangle, that turns keys, characters and clicks into owner calls.
class ContextMenuPopup {
public:
    virtual ~ContextMenuPopup() = default;
    virtual Widget& widget() = 0;
    virtual void setMinimumWidth(double width) = 0;
    virtual void placeAt(const Rect& anchor) = 0;
    virtual void setHighlightedIndex(int index) = 0;
    virtual int highlightedIndex() const = 0;
    virtual void closeSubmenus() = 0;
    // True for the popup itself, a submenu in its open chain, or a widget inside them.
    virtual bool contains(const Widget* widget) const = 0;
    // Both act on the deepest open submenu.
    virtual bool handleKey(const KeyEvent& e) = 0;
    virtual bool handleChar(unsigned codePoint) = 0;
};

using ContextMenuPopupFactory =
    std::function<std::unique_ptr<ContextMenuPopup>(ContextMenuPopupOwner& owner, std::vector<ContextMenuItem> items)>;

// A plain in-window menu: 26-DIP rows, submenus opened to the right by click, Enter or Right.
std::unique_ptr<ContextMenuPopup> makeInWindowMenuPopup(ContextMenuPopupOwner& owner, std::vector<ContextMenuItem> items);

class ContextMenu : public Widget, public ContextMenuPopupOwner {
public:
    ContextMenu();
    ~ContextMenu() override;

    // The popup factory; the in-window popup unless replaced.
    void setPopupFactory(ContextMenuPopupFactory factory) { factory_ = std::move(factory); }
    void openAt(const Point& at, std::vector<ContextMenuItem> items, std::function<void(const std::string&)> onChoose,
                bool highlightFirst);
    void close();
    bool isOpen() const { return popup_ != nullptr; }
    ContextMenuPopup* popup() const { return popup_.get(); }

    void itemActivated(const std::vector<int>& path) override;
    void closeMenus(bool refocus) override;
    void moveMenu(int) override {}
    void popupDismissed(Widget* clicked) override;

    int cursor() override { return kCursorArrow; }
    bool isFocusable() override { return true; }
    bool isTabStop() override { return false; }
    void paint(Canvas&) override {}
    Widget* hitTest(const Point&) override { return nullptr; }
    bool onKeyDown(const KeyEvent& e) override;
    bool onChar(unsigned codePoint) override;
    void onStateChanged() override;
    void onDetached() override;

private:
    bool show(std::vector<ContextMenuItem> items, std::function<void(const std::string&)> onChoose);

    std::vector<ContextMenuItem> items_;
    std::unique_ptr<ContextMenuPopup> popup_;
    std::function<void(const std::string&)> onChoose_;
    Widget* previousFocus_ = nullptr;
    ContextMenuPopupFactory factory_;
};

}  // namespace lumet::ui
