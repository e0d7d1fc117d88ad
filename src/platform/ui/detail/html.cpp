/*
 * Serializes the mounted tree as HTML. Elements are written with their attributes, text is
 * escaped, raw_text is copied as is, and fragments and components add nothing of their own.
 * Tree::html writes the root's children without the root element itself.
 */
#include "platform/ui/detail/html.hpp"

#include "platform/text/escape.hpp"
#include "platform/ui/detail/tree.hpp"

#include <algorithm>

namespace tallisk::ui::detail {

bool is_void_element(std::string_view tag) {
  static constexpr std::string_view kVoid[] = {"area",  "base",   "br",    "col",  "embed",
                                               "hr",    "img",    "input", "link", "meta",
                                               "param", "source", "track", "wbr"};
  // Exact, case-sensitive match against the fixed list.
  return std::find(std::begin(kVoid), std::end(kVoid), tag) != std::end(kVoid);
}

void append_html(const MNode& node, std::string& out) {
  switch (node.kind) {
    case Node::Kind::element:
      out += '<';
      out += node.tag;
      for (const Attribute& a : node.attrs) {
        out += ' ';
        out += a.name;
        // An empty value is written as the bare attribute name.
        if (!a.value.empty()) {
          out += "=\"";
          out += text::escape_html(a.value);
          out += '"';
        }
      }
      out += '>';
      // Void elements get no content and no end tag, even if they have children.
      if (is_void_element(node.tag)) {
        return;
      }
      for (const auto& child : node.children) {
        append_html(*child, out);
      }
      out += "</";
      out += node.tag;
      out += '>';
      return;
    case Node::Kind::text: out += text::escape_html(node.text); return;
    // Not escaped; build allows raw_text only inside style or script.
    case Node::Kind::raw_text: out += node.text; return;
    case Node::Kind::fragment:
      for (const auto& child : node.children) {
        append_html(*child, out);
      }
      return;
    case Node::Kind::component:
      if (node.instance->root) {
        append_html(*node.instance->root, out);
      }
      return;
  }
}

std::string Tree::html() const {
  std::string out;
  for (const auto& child : root_.children) {
    append_html(*child, out);
  }
  return out;
}

}  // namespace tallisk::ui::detail
