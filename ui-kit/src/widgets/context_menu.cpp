#include "lumet/ui/context_menu.hpp"

#include "lumet/ui/host.hpp"
#include "lumet/ui/theme.hpp"
#include "widgets/widget_metrics.hpp"

#include <algorithm>
#include <cctype>

namespace lumet::ui {

namespace {

constexpr double kRow = 26;
constexpr double kPad = 4;
constexpr double kRadius = 6;

bool inTree(const Widget* root, const Widget* target) {
    if (root == target) return true;
    for (const auto& c : root->children())
        if (inTree(c.get(), target)) return true;
    return false;
}

// The built-in popup: a list of rows, a submenu opened to the right of its row.
class InWindowMenuPopup final : public Widget, public ContextMenuPopup {
public:
    InWindowMenuPopup(ContextMenuPopupOwner& owner, std::vector<ContextMenuItem> items, std::vector<int> path,
                      InWindowMenuPopup* parentPopup)
        : owner_(owner), items_(std::move(items)), path_(std::move(path)), parentPopup_(parentPopup) {}
    ~InWindowMenuPopup() override { closeSubmenus(); }

    Widget& widget() override { return *this; }
    void setMinimumWidth(double width) override { minWidth_ = width; }
    int highlightedIndex() const override { return highlighted_; }
    void setHighlightedIndex(int index) override {
        highlighted_ = index;
        requestRedraw();
    }

    void placeAt(const Rect& a) override {
        if (!host()) return;
        const Size want = naturalSize();
        const Rect wa = host()->workArea();
        const double roomBelow = wa.y + wa.height - 8 - (a.y + a.height + 2);
        const double roomAbove = a.y - 2 - (wa.y + 8);
        const bool below = want.height <= roomBelow || roomBelow >= roomAbove;
        const double h = std::max(std::min(want.height, below ? roomBelow : roomAbove), 0.0);
        const double y = below ? a.y + a.height + 2 : a.y - 2 - h;
        const double x = std::max(std::min(a.x, wa.x + wa.width - 8 - want.width), wa.x + 8);
        layout({x, y, want.width, h});
    }

    void closeSubmenus() override {
        if (!submenu_) return;
        submenu_->closeSubmenus();
        if (host()) host()->removeOverlay(submenu_.get());
        submenu_.reset();
        requestRedraw();
    }

    bool contains(const Widget* w) const override {
        for (; w; w = w->parent()) {
            for (const InWindowMenuPopup* p = this; p; p = p->submenu_.get())
                if (p == w) return true;
        }
        return false;
    }

    bool handleKey(const KeyEvent& e) override {
        if (submenu_) return submenu_->handleKey(e);
        switch (e.key) {
            case 38: step(-1); return true;
            case 40: step(1); return true;
            case 36: highlighted_ = -1, step(1); return true;
            case 35: highlighted_ = static_cast<int>(items_.size()), step(-1); return true;
            case 13:
            case 32: choose(highlighted_, true); return true;
            case 39:
                if (validIndex(highlighted_) && !items_[highlighted_].children.empty())
                    choose(highlighted_, true);
                else if (!parentPopup_)
                    owner_.moveMenu(1);
                return true;
            case 37:
                if (parentPopup_)
                    parentPopup_->closeSubmenus();
                else
                    owner_.moveMenu(-1);
                return true;
            case 27:
                if (parentPopup_)
                    parentPopup_->closeSubmenus();
                else
                    owner_.closeMenus(true);
                return true;
            case 9: owner_.closeMenus(false); return true;
            default: return false;
        }
    }

    bool handleChar(unsigned codePoint) override {
        if (submenu_) return submenu_->handleChar(codePoint);
        if (codePoint >= 128) return false;
        const int want = std::tolower(static_cast<int>(codePoint));
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const char k = items_[i].accessKey;
            if (k != 0 && std::tolower(static_cast<unsigned char>(k)) == want) {
                choose(static_cast<int>(i), true);
                return true;
            }
        }
        return false;
    }

    Size measure(const Size&) override { return naturalSize(); }

    bool onMouseDown(const MouseEvent& e) override { return e.button == 1 || e.button == 2; }
    bool onMouseMove(const MouseEvent& e) override {
        const int i = rowAt(e.position);
        if (i != highlighted_) setHighlightedIndex(i);
        return true;
    }
    bool onMouseUp(const MouseEvent& e) override {
        if (e.button != 1) return false;
        choose(rowAt(e.position), false);
        return true;
    }

    void paint(Canvas& canvas) override {
        if (!host()) return;
        const ThemePalette& p = themePalette(host()->theme());
        canvas.drawShadow(bounds_, kRadius, p.menuShadow);
        canvas.drawBox(bounds_, BoxStyle{p.popupBackground, kRadius, 1, p.menuBorder});
        canvas.pushClip(bounds_, kRadius);
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const Rect r = rowRect(static_cast<int>(i));
            const ContextMenuItem& item = items_[i];
            const bool hot = static_cast<int>(i) == highlighted_ && !item.disabled;
            if (hot) canvas.drawBox({r.x + 4, r.y, r.width - 8, r.height}, BoxStyle{p.menuHover, 4, 0, 0});
            const Color c = item.disabled ? p.disabledText : hot ? p.menuTextHover : p.menuText;
            canvas.drawText(item.label, {r.x + 14, r.y, std::max(r.width - 36, 0.0), r.height},
                            labelStyle(c), 1);
            if (!item.children.empty()) {
                const double cx = r.x + r.width - 16, cy = r.y + r.height / 2;
                canvas.fillPolygon({{cx - 2, cy - 4}, {cx + 2, cy}, {cx - 2, cy + 4}}, c);
            }
        }
        canvas.popClip();
    }

private:
    static TextStyle labelStyle(Color c) {
        TextStyle s = detail::textStyle(12, 400, c);
        s.trimming = 1;
        return s;
    }

    Size naturalSize() {
        double w = 0;
        if (host())
            for (const auto& item : items_) w = std::max(w, host()->measureText(item.label, labelStyle(0), 0).width);
        return {std::max(minWidth_, w + 50), 2 * kPad + kRow * static_cast<double>(items_.size())};
    }
    bool validIndex(int i) const { return i >= 0 && i < static_cast<int>(items_.size()); }
    Rect rowRect(int i) const { return {bounds_.x, bounds_.y + kPad + kRow * i, bounds_.width, kRow}; }
    int rowAt(const Point& pt) const {
        for (int i = 0; i < static_cast<int>(items_.size()); ++i)
            if (rectContains(rowRect(i), pt)) return i;
        return -1;
    }

    void step(int d) {
        const int n = static_cast<int>(items_.size());
        int i = highlighted_;
        for (int k = 0; k < n; ++k) {
            i = ((i + d) % n + n) % n;
            if (!items_[i].disabled) {
                setHighlightedIndex(i);
                return;
            }
        }
    }

    void choose(int i, bool byKey) {
        if (!validIndex(i)) return;
        const ContextMenuItem& item = items_[i];
        std::vector<int> path = path_;
        path.push_back(i);
        if (item.children.empty()) {
            owner_.itemActivated(path);  // the owner checks the disabled flag
            return;
        }
        if (item.disabled || !host()) return;
        closeSubmenus();
        setHighlightedIndex(i);
        submenu_ = std::make_unique<InWindowMenuPopup>(owner_, item.children, path, this);
        submenu_->setMinimumWidth(120);
        ContextMenuPopupOwner& owner = owner_;
        host()->pushOverlay(submenu_.get(), [&owner](Widget* clicked) { owner.popupDismissed(clicked); }, true);
        const Rect r = rowRect(i);
        submenu_->placeSide(r, bounds_);
        if (byKey) submenu_->step(1);
    }

    void placeSide(const Rect& row, const Rect& parentBox) {
        const Size want = naturalSize();
        const Rect wa = host()->workArea();
        double x = parentBox.x + parentBox.width - 2;
        if (x + want.width > wa.x + wa.width - 8) x = parentBox.x - want.width + 2;
        x = std::max(x, wa.x + 8);
        const double y = std::max(std::min(row.y - kPad, wa.y + wa.height - 8 - want.height), wa.y + 8);
        layout({x, y, want.width, want.height});
    }

    ContextMenuPopupOwner& owner_;
    std::vector<ContextMenuItem> items_;
    std::vector<int> path_;
    InWindowMenuPopup* parentPopup_;
    std::unique_ptr<InWindowMenuPopup> submenu_;
    double minWidth_ = 0;
    int highlighted_ = -1;
};

}  // namespace

std::unique_ptr<ContextMenuPopup> makeInWindowMenuPopup(ContextMenuPopupOwner& owner, std::vector<ContextMenuItem> items) {
    return std::make_unique<InWindowMenuPopup>(owner, std::move(items), std::vector<int>{}, nullptr);
}

ContextMenu::ContextMenu() : factory_(makeInWindowMenuPopup) {}

ContextMenu::~ContextMenu() {
    if (popup_ && host()) {
        popup_->closeSubmenus();
        host()->removeOverlay(&popup_->widget());
    }
    popup_.reset();
}

void ContextMenu::openAt(const Point& at, std::vector<ContextMenuItem> items,
                         std::function<void(const std::string&)> onChoose, bool highlightFirst) {
    if (!show(std::move(items), std::move(onChoose))) return;
    popup_->placeAt({at.x, at.y, 0, 0});
    popup_->setHighlightedIndex(highlightFirst ? 0 : -1);
}

bool ContextMenu::show(std::vector<ContextMenuItem> items, std::function<void(const std::string&)> onChoose) {
    // Both checks come before closing, so a refused open leaves an open menu alone.
    if (!host() || items.empty()) return false;
    close();
    Widget* focus = host()->focusedWidget();
    previousFocus_ = focus == this ? nullptr : focus;
    items_ = std::move(items);
    onChoose_ = std::move(onChoose);
    host()->setFocus(this, 1);
    popup_ = factory_ ? factory_(*this, items_) : makeInWindowMenuPopup(*this, items_);
    popup_->setMinimumWidth(160);
    host()->pushOverlay(&popup_->widget(), [this](Widget* clicked) {
        if (popup_ && (!clicked || !popup_->contains(clicked))) close();
    }, true);
    return true;
}

void ContextMenu::close() {
    if (!popup_) return;
    popup_->closeSubmenus();
    if (host()) host()->removeOverlay(&popup_->widget());
    popup_.reset();
    Widget* p = previousFocus_;
    previousFocus_ = nullptr;
    if (!host() || !p || host()->focusedWidget() != this) return;
    // The widget may have left the tree while the menu was open.
    const Widget* top = this;
    while (top->parent()) top = top->parent();
    if (inTree(top, p)) host()->setFocus(p, 1);
}

void ContextMenu::itemActivated(const std::vector<int>& path) {
    if (path.empty()) return;
    const std::vector<ContextMenuItem>* list = &items_;
    const ContextMenuItem* item = nullptr;
    for (int i : path) {
        if (i < 0 || static_cast<std::size_t>(i) >= list->size()) return;
        item = &(*list)[static_cast<std::size_t>(i)];
        list = &item->children;
    }
    if (item->disabled) return;
    // Copies first: the choice may open another menu from inside the call.
    const std::string id = item->id;
    const auto choose = onChoose_;
    close();
    if (choose) choose(id);
}

void ContextMenu::closeMenus(bool) { close(); }

void ContextMenu::popupDismissed(Widget* clicked) {
    if (popup_ && (!clicked || !popup_->contains(clicked))) close();
}

bool ContextMenu::onKeyDown(const KeyEvent& e) { return popup_ && popup_->handleKey(e); }

bool ContextMenu::onChar(unsigned codePoint) { return popup_ && popup_->handleChar(codePoint); }

void ContextMenu::onDetached() {
    // The popups leave their overlays as they are destroyed; nothing is reported.
    popup_.reset();
    previousFocus_ = nullptr;
}

void ContextMenu::onStateChanged() {
    requestRedraw();
    if (!focused() && popup_) close();
}

}  // namespace lumet::ui
