#include "platform/ui/page_document.hpp"

#include "platform/ui/html.hpp"

#include "generated/ui_web_texts.hpp"

#include <string_view>
#include <utility>

namespace tallisk::ui {
namespace {

// The patcher puts the runtime's nodes before this comment.
constexpr std::string_view PAGE_SLOT = "<!--tallisk-page-->";

// Inert in a template until the load; the template then gives way to the link.
constexpr std::string_view LATE_LINKS =
    "<script>window.addEventListener('load', function () {\n"
    "  document.querySelectorAll('#main > template[data-tallisk-late]').forEach(function (late) {\n"
    "    late.replaceWith(document.importNode(late.content, true));\n"
    "  });\n"
    "});</script>\n";

bool is_link(const Node& node) {
  return node.kind() == Node::Kind::element && std::string_view(node.tag()) == "link";
}

// Appends the elements' HTML; true when one of them is a link.
bool append_served(Children& elements, std::string& html) {
  bool late = false;
  for (Node& element : elements) {
    if (is_link(element)) {
      late = true;
      html += "<template data-tallisk-late>";
      html += render_to_html(std::move(element));
      html += "</template>";
    } else {
      html += render_to_html(std::move(element));
    }
  }
  return late;
}

}  // namespace

std::string page_document(ServedHead head) {
  std::string html =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Vorlane "
      "Tallisk</title>\n</head>\n<body>\n"
      "<div id=\"main\">";
  bool late = append_served(head.before, html);
  if (!head.after.empty()) {
    html += PAGE_SLOT;
    late = append_served(head.after, html) || late;
  }
  html += "</div>\n<script>\n";
  html += web::patcher_js;
  html += "\n</script>\n";
  if (late) html += LATE_LINKS;
  html += "</body>\n</html>\n";
  return html;
}

}  // namespace tallisk::ui
