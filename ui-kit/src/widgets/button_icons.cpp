#include "lumet/ui/button_icons.hpp"

// GCC 12 warns falsely inside <regex> (std::function in its NFA states) under the sanitizers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>

namespace lumet::ui {

const std::vector<ButtonIconRule>& buttonIconRules() {
    static const std::vector<ButtonIconRule> rules = {
        {"^上一步", 7, false},
        {"^下一步", 8, true},
        {"^前移", 7, false},
        {"^后移", 8, true},
        {"^上移", 9, false},
        {"^下移", 6, false},
        {"^展开", 15, false},
        {"^收起", 17, false},
        {"^重启应用", 64, false},
        {"^设置$", 70, false},
        {"^保存", 26, false},
        {"^(确认采用|采用|选用)", 18, false},
        {"^(确定|确认|已保存|已采用|已选用)$", 14, false},
        {"^覆盖", 66, false},
        {"^改用上传", 76, false},
        {"^改用生成", 71, false},
        {"^改用", 66, false},
        {"^(放弃修改|恢复沿用)", 5, false},
        {"^继续编辑", 50, false},
        {"^继续", 8, true},
        {"^保留", 14, false},
        {"^取消生成", 57, false},
        {"^(取消|关闭)", 79, false},
        {"^重试", 65, false},
        {"^重新(生成|抽取)", 64, false},
        {"^(开始生成|AI 生成|创建并生成|生成)", 71, false},
        {"生成$", 71, false},
        {"^提交", 69, false},
        {"^查看", 28, false},
        {"^对比", 10, false},
        {"^(播放|试听)", 55, false},
        {"^停止", 57, false},
        {"^导出", 32, false},
        {"^在文件夹中显示", 39, false},
        {"^解除", 75, false},
        {"^(选择|再选一个)$", 41, false},
        {"^分类管理", 13, false},
        {"^(管理|调整)", 0, false},
        {"^(添加文件|选择文件)", 35, false},
        {"^全选", 68, false},
        {"^仅未完成", 37, false},
        {"^(清空|清除)", 27, false},
        {"^(添加|新建|创建|仅创建)", 58, false},
        {"^(修改|编辑)", 50, false},
        {"^(删除|移除)", 74, false},
    };
    return rules;
}

namespace {
const std::vector<std::regex>& compiledRules() {
    static const std::vector<std::regex> compiled = [] {
        std::vector<std::regex> out;
        for (const auto& rule : buttonIconRules()) out.emplace_back(rule.pattern, std::regex::ECMAScript);
        return out;
    }();
    return compiled;
}
}  // namespace

std::optional<ButtonIconMatch> matchButtonIcon(std::string_view label) {
    const auto& compiled = compiledRules();
    auto blank = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
    std::size_t b = 0, e = label.size();
    while (b < e && blank(label[b])) ++b;
    while (e > b && blank(label[e - 1])) --e;
    const std::string trimmed(label.substr(b, e - b));
    const auto& rules = buttonIconRules();
    for (std::size_t i = 0; i < rules.size(); ++i)
        if (std::regex_search(trimmed, compiled[i])) return ButtonIconMatch{rules[i].icon, rules[i].iconAfter};
    return std::nullopt;
}

}  // namespace lumet::ui
