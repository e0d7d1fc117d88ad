#include "platform/ui/page_document.hpp"

#include "generated/ui_web_texts.hpp"

namespace tallisk::ui {

std::string page_document() {
  std::string html =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Vorlane Tallisk</title>\n</head>\n<body>\n"
      "<div id=\"main\"></div>\n<script>\n";
  html += web::patcher_js;
  html += "\n</script>\n</body>\n</html>\n";
  return html;
}

}  // namespace tallisk::ui
