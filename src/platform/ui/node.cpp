/*
 * Builds node values. The static makers set a node's kind, and the attribute and listener builders
 * replace an entry of the same name in place rather than adding a second one, so the last call
 * wins. add lets children go only under elements and fragments, and raw text only under style or
 * script; anything else stops the program.
 */
#include "platform/ui/node.hpp"

#include "platform/ui/detail/fatal.hpp"

#include <cstring>

namespace tallisk::ui {

Node Node::element(const char* tag) {
  Node node;
  node.kind_ = Kind::element;
  // The tag is kept by pointer, so it must outlive the node.
  node.tag_ = tag;
  return node;
}

Node Node::raw(std::string text) {
  Node node;
  node.kind_ = Kind::raw_text;
  node.text_ = std::move(text);
  return node;
}

Node Node::component(detail::ComponentDef def) {
  Node node;
  node.kind_ = Kind::component;
  node.component_ = std::make_shared<const detail::ComponentDef>(std::move(def));
  return node;
}

Node raw_text(std::string text) { return Node::raw(std::move(text)); }

Node& Node::attr(std::string name, std::string value) & {
  for (Attribute& a : attrs_) {
    if (a.name == name) {
      a.value = std::move(value);
      return *this;
    }
  }
  attrs_.push_back({std::move(name), std::move(value)});
  return *this;
}

Node& Node::attr_if(std::string name, bool on) & {
  if (on) {
    return attr(std::move(name), "");
  }
  // Turning an attribute off removes every entry with that name; when none is present nothing
  // changes.
  std::erase_if(attrs_, [&](const Attribute& a) { return a.name == name; });
  return *this;
}

Node& Node::key(std::string k) & {
  key_ = std::move(k);
  return *this;
}

Node& Node::on(std::string event, Handler handler) & {
  for (Listener& l : listeners_) {
    if (l.name == event) {
      l.handler = std::move(handler);
      return *this;
    }
  }
  listeners_.push_back({std::move(event), std::move(handler)});
  return *this;
}

Node& Node::add(Node child) & {
  if (kind_ != Kind::element && kind_ != Kind::fragment) {
    detail::fatal("ui: only elements and fragments have children");
  }
  // For example, div(raw_text(...)) stops here while style(raw_text(...)) passes.
  if (child.kind_ == Kind::raw_text &&
      !(kind_ == Kind::element &&
        (std::strcmp(tag_, "style") == 0 || std::strcmp(tag_, "script") == 0))) {
    detail::fatal("ui: raw_text is only allowed as the content of <style> or <script>");
  }
  children_.push_back(std::move(child));
  return *this;
}

}  // namespace tallisk::ui
