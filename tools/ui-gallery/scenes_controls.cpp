// Scenes of the larger controls: each builds a widget tree in a Root at the canvas's
// scale, opens what should be seen open, and paints the Root with its overlays.
#include "scenes.hpp"

#include "lumet/ui/flex_box.hpp"
#include "lumet/ui/menu_bar.hpp"
#include "lumet/ui/root.hpp"

#include <functional>
#include <memory>

namespace velbra::gallery {

using namespace lumet::ui;

namespace {

// Builds the content into the Root and returns what to do once it is laid out (open
// menus, move the focus), or nothing.
using Setup = std::function<std::function<void()>(Root&)>;

void paintRoot(Canvas& c, ThemeName theme, Size size, const Setup& setup) {
    Root root(theme, c.scale());
    const std::function<void()> after = setup(root);
    root.setSize(size);
    root.relayout();
    if (after) after();
    root.paint(c);
}

Scene controlScene(std::string name, Size size, ThemeName theme, Setup setup) {
    return {std::move(name), size, {1, 2}, themePalette(theme).windowBackground,
            [=](Canvas& c) { paintRoot(c, theme, size, setup); }};
}

MenuItem entry(std::string id, std::string label, std::string shortcut = {}) {
    MenuItem m;
    m.id = std::move(id);
    m.label = std::move(label);
    m.shortcut = std::move(shortcut);
    return m;
}

// ---- menus ----

std::function<void()> menus(Root& root) {
    auto column = std::make_unique<FlexBox>(FlexBox::Direction::Column);
    column->setPadding({4, 4, 4, 4});
    auto bar = std::make_unique<MenuBar>();
    MenuItem recent = entry("recent", "最近的文件");
    recent.children = {entry("r1", "Super Mario Bros.nes"), entry("r2", "Tetris.nes"), entry("r3", "俄罗斯方块.nes")};
    recent.icon = 21;
    MenuItem save = entry("save", "保存状态", "Ctrl+S");
    save.accessKey = "s";
    MenuItem locked = entry("export", "导出截图");
    locked.disabled = true;
    locked.detail = "无画面";
    MenuItem grid = entry("grid", "显示网格");
    grid.checked = true;
    grid.separatorBefore = true;
    MenuItem quit = entry("quit", "退出", "Alt+F4");
    quit.separatorBefore = true;
    bar->setMenus({{"file", "文件", "f", {entry("open", "打开…", "Ctrl+O"), recent, save, locked, grid, quit}},
                   {"edit", "编辑", "e", {entry("undo", "撤销", "Ctrl+Z")}},
                   {"view", "视图", "v", {entry("zoom", "缩放")}}});
    MenuBar* b = static_cast<MenuBar*>(column->addChild(std::move(bar)));
    root.setContent(std::move(column));
    return [b] {
        b->openMenu("file", 1);
        b->onKeyDown({39, 0, false});  // into the submenu, first item lit
        b->onKeyDown({40, 0, false});
    };
}

}  // namespace

void appendControlScenes(std::vector<Scene>& out) {
    out.push_back(controlScene("menus", {420, 250}, ThemeName::Light, menus));
    out.push_back(controlScene("menus-dark", {420, 250}, ThemeName::Dark, menus));
}

}  // namespace velbra::gallery
