#include "platform/ui/detail/tree.hpp"

#include "platform/text/escape.hpp"
#include "platform/ui/detail/fatal.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tallisk::ui::detail {
namespace {

bool same_tag(const char* a, const char* b) { return a == b || std::strcmp(a, b) == 0; }

bool props_equal(const std::shared_ptr<const PropsBase>& a, const std::shared_ptr<const PropsBase>& b) {
  if (!a || !b) {
    return !a && !b;
  }
  return a == b || a->equals(*b);
}

// Which of the positions with a source (>= 0) form a longest increasing run of sources: those
// nodes keep their place and only the others move.
std::vector<char> longest_increasing(const std::vector<long>& source) {
  std::vector<char> keep(source.size(), 0);
  std::vector<std::size_t> tails;  // positions, by run length
  std::vector<long> previous(source.size(), -1);
  for (std::size_t j = 0; j < source.size(); ++j) {
    if (source[j] < 0) {
      continue;
    }
    auto at = std::lower_bound(tails.begin(), tails.end(), source[j],
                               [&](std::size_t pos, long value) { return source[pos] < value; });
    if (at != tails.begin()) {
      previous[j] = static_cast<long>(*(at - 1));
    }
    if (at == tails.end()) {
      tails.push_back(j);
    } else {
      *at = j;
    }
  }
  for (long j = tails.empty() ? -1 : static_cast<long>(tails.back()); j >= 0; j = previous[j]) {
    keep[j] = 1;
  }
  return keep;
}

}  // namespace

std::optional<std::uint32_t> first_dom(const MNode& node) {
  switch (node.kind) {
    case Node::Kind::element:
    case Node::Kind::text:
    case Node::Kind::raw_text:
      return node.id;
    case Node::Kind::fragment:
      for (const auto& child : node.children) {
        if (child) {
          if (auto first = first_dom(*child)) {
            return first;
          }
        }
      }
      return std::nullopt;
    case Node::Kind::component:
      return node.instance->root ? first_dom(*node.instance->root) : std::nullopt;
  }
  return std::nullopt;
}

void dom_roots(const MNode& node, std::vector<std::uint32_t>& out) {
  switch (node.kind) {
    case Node::Kind::element:
    case Node::Kind::text:
    case Node::Kind::raw_text:
      out.push_back(node.id);
      return;
    case Node::Kind::fragment:
      for (const auto& child : node.children) {
        dom_roots(*child, out);
      }
      return;
    case Node::Kind::component:
      if (node.instance->root) {
        dom_roots(*node.instance->root, out);
      }
      return;
  }
}

std::uint32_t dom_parent(const MNode& node) {
  for (const MNode* at = node.parent; at != nullptr; at = at->parent) {
    if (at->kind == Node::Kind::element) {
      return at->id;
    }
  }
  return 0;
}

std::optional<std::uint32_t> anchor_after(const MNode& node) {
  const MNode* at = &node;
  while (const MNode* parent = at->parent) {
    if (parent->kind == Node::Kind::component) {
      at = parent;
      continue;
    }
    const auto& siblings = parent->children;
    auto self = std::find_if(siblings.begin(), siblings.end(), [&](const auto& s) { return s.get() == at; });
    if (self != siblings.end()) {
      for (auto next = self + 1; next != siblings.end(); ++next) {
        if (*next) {
          if (auto first = first_dom(**next)) {
            return first;
          }
        }
      }
    }
    if (parent->kind == Node::Kind::element) {
      return std::nullopt;
    }
    at = parent;
  }
  return std::nullopt;
}

bool is_void_element(std::string_view tag) {
  static constexpr std::string_view kVoid[] = {"area", "base", "br",   "col",   "embed",  "hr",    "img",
                                               "input", "link", "meta", "param", "source", "track", "wbr"};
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
        if (!a.value.empty()) {
          out += "=\"";
          out += text::escape_html(a.value);
          out += '"';
        }
      }
      out += '>';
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
    case Node::Kind::text:
      out += text::escape_html(node.text);
      return;
    case Node::Kind::raw_text:
      out += node.text;
      return;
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

Tree::Tree(Host& host) : host_(host), sink_(&null_) {
  root_.kind = Node::Kind::element;
  root_.tag = "div";
  root_.id = 0;
}

Tree::~Tree() {
  for (auto& child : root_.children) {
    release(*child);
  }
}

void Tree::mount(Node content) {
  auto node = build(std::move(content), &root_, nullptr);
  const std::uint32_t count = emit_create(*node, *sink_);
  if (count > 0) {
    sink_->append_children(root_.id, count);
  }
  root_.children.push_back(std::move(node));
}

void Tree::rerender(Instance& instance) {
  if (!instance.mounted) {
    return;
  }
  diff(instance.root, call_render(instance));
}

void Tree::replay(EditSink& sink) const {
  sink.reset();
  std::uint32_t count = 0;
  for (const auto& child : root_.children) {
    count += emit_create(*child, sink);
  }
  if (count > 0) {
    sink.append_children(root_.id, count);
  }
}

const Listener* Tree::find_listener(std::uint32_t element, std::string_view event, Instance** owner) const {
  auto found = listening_.find(element);
  if (found == listening_.end()) {
    return nullptr;
  }
  for (const Listener& listener : found->second->listeners) {
    if (listener.name == event) {
      *owner = found->second->owner;
      return &listener;
    }
  }
  return nullptr;
}

namespace {

const std::shared_ptr<void>* find_context_in(const MNode& node, std::type_index type) {
  if (node.kind == Node::Kind::component) {
    for (const auto& [provided, value] : node.instance->contexts) {
      if (provided == type) {
        return &value;
      }
    }
    return node.instance->root ? find_context_in(*node.instance->root, type) : nullptr;
  }
  for (const auto& child : node.children) {
    if (const auto* found = find_context_in(*child, type)) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace

const std::shared_ptr<void>* Tree::find_context(std::type_index type) const { return find_context_in(root_, type); }

std::string Tree::html() const {
  std::string out;
  for (const auto& child : root_.children) {
    append_html(*child, out);
  }
  return out;
}

Node Tree::call_render(Instance& instance) {
  instance.dirty = false;
  instance.cursor = 0;
  ++instance.generation;
  CurrentGuard guard(&instance, &instance, true);
  return instance.spec->render(instance.spec->props.get());
}

std::unique_ptr<MNode> Tree::build(Node&& node, MNode* parent, Instance* owner) {
  auto m = std::make_unique<MNode>();
  m->kind = node.kind_;
  m->parent = parent;
  m->owner = owner;
  m->key = std::move(node.key_);
  switch (node.kind_) {
    case Node::Kind::element:
      m->id = next_id_++;
      m->tag = node.tag_;
      m->attrs = std::move(node.attrs_);
      m->listeners = std::move(node.listeners_);
      if (!m->listeners.empty()) {
        listening_[m->id] = m.get();
      }
      [[fallthrough]];
    case Node::Kind::fragment:
      m->children.reserve(node.children_.size());
      for (Node& child : node.children_) {
        m->children.push_back(build(std::move(child), m.get(), owner));
      }
      break;
    case Node::Kind::raw_text:
      if (parent == nullptr || parent->kind != Node::Kind::element ||
          !(same_tag(parent->tag, "style") || same_tag(parent->tag, "script"))) {
        fatal("ui: raw_text is only allowed as the content of <style> or <script>");
      }
      [[fallthrough]];
    case Node::Kind::text:
      m->id = next_id_++;
      m->text = std::move(node.text_);
      break;
    case Node::Kind::component: {
      auto instance = std::make_shared<Instance>();
      instance->self = instance;
      instance->host = &host_;
      instance->parent = owner;
      instance->node = m.get();
      instance->depth = owner != nullptr ? owner->depth + 1 : 0;
      instance->spec = std::move(node.component_);
      m->instance = instance;
      instance->root = build(call_render(*instance), m.get(), instance.get());
      break;
    }
  }
  return m;
}

std::uint32_t Tree::emit_create(const MNode& node, EditSink& sink) const {
  switch (node.kind) {
    case Node::Kind::element: {
      sink.create_element(node.id, node.tag);
      for (const Attribute& a : node.attrs) {
        sink.set_attribute(node.id, a.name, a.value);
      }
      for (const Listener& l : node.listeners) {
        sink.add_listener(node.id, l.name);
      }
      std::uint32_t count = 0;
      for (const auto& child : node.children) {
        count += emit_create(*child, sink);
      }
      if (count > 0) {
        sink.append_children(node.id, count);
      }
      return 1;
    }
    case Node::Kind::text:
    case Node::Kind::raw_text:
      sink.create_text(node.id, node.text);
      return 1;
    case Node::Kind::fragment: {
      std::uint32_t count = 0;
      for (const auto& child : node.children) {
        count += emit_create(*child, sink);
      }
      return count;
    }
    case Node::Kind::component:
      return node.instance->root ? emit_create(*node.instance->root, sink) : 0;
  }
  return 0;
}

void Tree::diff(std::unique_ptr<MNode>& slot, Node&& node) {
  MNode& old = *slot;
  const bool same = old.kind == node.kind_ && old.key == node.key_ &&
                    (old.kind != Node::Kind::element || same_tag(old.tag, node.tag_)) &&
                    (old.kind != Node::Kind::component || old.instance->spec->type == node.component_->type);
  if (!same) {
    replace(slot, std::move(node));
    return;
  }
  switch (old.kind) {
    case Node::Kind::element:
      diff_attributes(old, std::move(node.attrs_));
      diff_listeners(old, std::move(node.listeners_));
      diff_children(old, std::move(node.children_));
      return;
    case Node::Kind::text:
    case Node::Kind::raw_text:
      if (old.text != node.text_) {
        sink_->set_text(old.id, node.text_);
        old.text = std::move(node.text_);
      }
      return;
    case Node::Kind::fragment:
      diff_children(old, std::move(node.children_));
      return;
    case Node::Kind::component: {
      Instance& instance = *old.instance;
      const bool changed = !props_equal(instance.spec->props, node.component_->props);
      if (changed) {
        instance.spec = std::move(node.component_);
      }
      if (changed || instance.dirty) {
        rerender(instance);
      }
      return;
    }
  }
}

void Tree::replace(std::unique_ptr<MNode>& slot, Node&& node) {
  std::vector<std::uint32_t> old_roots;
  dom_roots(*slot, old_roots);
  auto fresh = build(std::move(node), slot->parent, slot->owner);
  const std::uint32_t count = emit_create(*fresh, *sink_);
  if (!old_roots.empty()) {
    if (count > 0) {
      sink_->replace_with(old_roots.front(), count);
    } else {
      sink_->remove(old_roots.front());
    }
    for (std::size_t i = 1; i < old_roots.size(); ++i) {
      sink_->remove(old_roots[i]);
    }
  } else if (count > 0) {
    if (auto anchor = anchor_after(*slot)) {
      sink_->insert_before(*anchor, count);
    } else {
      sink_->append_children(dom_parent(*slot), count);
    }
  }
  release(*slot);
  slot = std::move(fresh);
}

void Tree::diff_attributes(MNode& old, std::vector<Attribute>&& attrs) {
  auto& current = old.attrs;
  const bool same_names = current.size() == attrs.size() &&
                          std::equal(current.begin(), current.end(), attrs.begin(),
                                     [](const Attribute& a, const Attribute& b) { return a.name == b.name; });
  if (same_names) {
    for (std::size_t i = 0; i < attrs.size(); ++i) {
      if (current[i].value != attrs[i].value) {
        sink_->set_attribute(old.id, attrs[i].name, attrs[i].value);
      }
    }
  } else {
    for (const Attribute& a : attrs) {
      auto was = std::find_if(current.begin(), current.end(), [&](const Attribute& c) { return c.name == a.name; });
      if (was == current.end() || was->value != a.value) {
        sink_->set_attribute(old.id, a.name, a.value);
      }
    }
    for (const Attribute& c : current) {
      if (std::none_of(attrs.begin(), attrs.end(), [&](const Attribute& a) { return a.name == c.name; })) {
        sink_->remove_attribute(old.id, c.name);
      }
    }
  }
  current = std::move(attrs);
}

void Tree::diff_listeners(MNode& old, std::vector<Listener>&& listeners) {
  if (old.listeners.empty() && listeners.empty()) {
    return;
  }
  auto has = [](const std::vector<Listener>& in, const std::string& name) {
    return std::any_of(in.begin(), in.end(), [&](const Listener& l) { return l.name == name; });
  };
  for (const Listener& l : listeners) {
    if (!has(old.listeners, l.name)) {
      sink_->add_listener(old.id, l.name);
    }
  }
  for (const Listener& l : old.listeners) {
    if (!has(listeners, l.name)) {
      sink_->remove_listener(old.id, l.name);
    }
  }
  // The handlers always take the latest render's closures.
  const bool was_listening = !old.listeners.empty();
  old.listeners = std::move(listeners);
  if (was_listening && old.listeners.empty()) {
    listening_.erase(old.id);
  } else if (!was_listening && !old.listeners.empty()) {
    listening_[old.id] = &old;
  }
}

void Tree::diff_children(MNode& parent, Children&& children) {
  auto& olds = parent.children;
  if (olds.empty() && children.empty()) {
    return;
  }
  auto keyed = [](const auto& list, auto key_of) {
    return std::all_of(list.begin(), list.end(), [&](const auto& n) { return !key_of(n).empty(); });
  };
  if (!olds.empty() && !children.empty() &&
      keyed(olds, [](const std::unique_ptr<MNode>& n) -> const std::string& { return n->key; }) &&
      keyed(children, [](const Node& n) -> const std::string& { return n.key(); })) {
    diff_keyed(parent, std::move(children));
    return;
  }
  const std::size_t common = std::min(olds.size(), children.size());
  for (std::size_t i = 0; i < common; ++i) {
    diff(olds[i], std::move(children[i]));
  }
  if (children.size() > olds.size()) {
    std::uint32_t count = 0;
    for (std::size_t i = olds.size(); i < children.size(); ++i) {
      auto fresh = build(std::move(children[i]), &parent, parent.owner);
      count += emit_create(*fresh, *sink_);
      olds.push_back(std::move(fresh));
    }
    if (count > 0) {
      insert_at_end(parent, count);
    }
  } else {
    for (std::size_t i = olds.size(); i-- > children.size();) {
      remove(olds[i]);
    }
    olds.resize(children.size());
  }
}

void Tree::diff_keyed(MNode& parent, Children&& children) {
  auto& olds = parent.children;
  std::unordered_map<std::string_view, std::size_t> index;
  index.reserve(olds.size());
  for (std::size_t i = 0; i < olds.size(); ++i) {
    index.emplace(olds[i]->key, i);
  }
  // Matched nodes are brought up to date where they stand, then moved into place.
  std::vector<long> source(children.size(), -1);
  std::vector<char> used(olds.size(), 0);
  for (std::size_t j = 0; j < children.size(); ++j) {
    auto found = index.find(children[j].key());
    if (found == index.end() || used[found->second]) {
      continue;
    }
    used[found->second] = 1;
    source[j] = static_cast<long>(found->second);
    diff(olds[found->second], std::move(children[j]));
  }
  for (std::size_t i = 0; i < olds.size(); ++i) {
    if (!used[i]) {
      remove(olds[i]);
    }
  }
  const std::vector<char> stays = longest_increasing(source);
  std::vector<std::unique_ptr<MNode>> result(children.size());
  for (std::size_t j = 0; j < children.size(); ++j) {
    if (source[j] >= 0) {
      result[j] = std::move(olds[static_cast<std::size_t>(source[j])]);
    }
  }
  // From the end, so each anchor is already where it belongs.
  std::optional<std::uint32_t> anchor;
  std::vector<std::uint32_t> roots;
  for (std::size_t j = children.size(); j-- > 0;) {
    if (source[j] < 0) {
      result[j] = build(std::move(children[j]), &parent, parent.owner);
      const std::uint32_t count = emit_create(*result[j], *sink_);
      if (count > 0) {
        insert(anchor, parent, count);
      }
    } else if (!stays[j]) {
      roots.clear();
      dom_roots(*result[j], roots);
      for (std::uint32_t id : roots) {
        sink_->push_root(id);
      }
      if (!roots.empty()) {
        insert(anchor, parent, static_cast<std::uint32_t>(roots.size()));
      }
    }
    if (auto first = first_dom(*result[j])) {
      anchor = first;
    }
  }
  olds = std::move(result);
}

void Tree::insert_at_end(const MNode& list, std::uint32_t count) {
  if (list.kind == Node::Kind::element) {
    sink_->append_children(list.id, count);
  } else if (auto anchor = anchor_after(list)) {
    sink_->insert_before(*anchor, count);
  } else {
    sink_->append_children(dom_parent(list), count);
  }
}

void Tree::insert(std::optional<std::uint32_t> anchor, const MNode& list, std::uint32_t count) {
  if (anchor) {
    sink_->insert_before(*anchor, count);
  } else {
    insert_at_end(list, count);
  }
}

void Tree::remove(std::unique_ptr<MNode>& node) {
  std::vector<std::uint32_t> roots;
  dom_roots(*node, roots);
  for (std::uint32_t id : roots) {
    sink_->remove(id);
  }
  release(*node);
  node.reset();
}

void Tree::release(MNode& node) {
  switch (node.kind) {
    case Node::Kind::element:
      if (!node.listeners.empty()) {
        listening_.erase(node.id);
      }
      [[fallthrough]];
    case Node::Kind::fragment:
      for (auto& child : node.children) {
        if (child) {
          release(*child);
        }
      }
      return;
    case Node::Kind::text:
    case Node::Kind::raw_text:
      return;
    case Node::Kind::component: {
      Instance& instance = *node.instance;
      if (instance.root) {
        release(*instance.root);
      }
      // Children first, then the component: its tasks stop at the await where they stand.
      instance.mounted = false;
      if (instance.scope) {
        instance.scope->cancel();
      }
      instance.hooks.clear();
      instance.contexts.clear();
      return;
    }
  }
}

}  // namespace tallisk::ui::detail
