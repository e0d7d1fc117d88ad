// The value tree that components return: elements, text, components and fragments. Builders
// read like the markup: div(h2("Title"), button("Save").cls("btn").on_click(save)).cls("row").
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tallisk::ui {

// What the page reports: the event's name, the id of the element whose listener matched and,
// for input and change, the element's value.
struct Event {
  std::string name;
  std::uint32_t element = 0;
  std::string value;
};

using Handler = std::function<void(const Event&)>;

struct Attribute {
  std::string name;
  std::string value;
  bool operator==(const Attribute&) const = default;
};

struct Listener {
  std::string name;
  Handler handler;
};

class Node;
using Element = Node;
using Children = std::vector<Node>;

namespace detail {

class Tree;

struct PropsBase {
  virtual ~PropsBase() = default;
  // Only called with props of the same component, hence of the same type.
  virtual bool equals(const PropsBase& other) const = 0;
};

template <class P>
struct PropsOf final : PropsBase {
  explicit PropsOf(P v) : value(std::move(v)) {}
  bool equals(const PropsBase& other) const override {
    return value == static_cast<const PropsOf&>(other).value;
  }
  P value;
};

// Which component a node stands for: the callable's type, and for plain functions (which all
// share one type) the function itself.
struct ComponentType {
  const void* type = nullptr;
  void (*function)() = nullptr;
  bool operator==(const ComponentType&) const = default;
};

template <class F>
inline constexpr char type_tag = 0;

struct ComponentDef {
  ComponentType type;
  std::shared_ptr<const PropsBase>
      props;  // null: no props, so a parent's render never re-renders it
  std::function<Node(const PropsBase*)> render;
};

}  // namespace detail

class Node {
 public:
  enum class Kind : std::uint8_t { element, text, raw_text, component, fragment };

  // An empty fragment: renders nothing, holds its place among siblings.
  Node() = default;
  Node(std::string text) : kind_(Kind::text), text_(std::move(text)) {}
  Node(std::string_view text) : Node(std::string(text)) {}
  Node(const char* text) : Node(std::string(text)) {}
  // A list becomes a fragment: children with keys are matched by key across renders.
  Node(Children children) : kind_(Kind::fragment), children_(std::move(children)) {}

  static Node element(const char* tag);
  static Node raw(std::string text);
  static Node component(detail::ComponentDef def);

  Kind kind() const { return kind_; }
  const char* tag() const { return tag_; }
  const std::string& text() const { return text_; }
  const std::string& key() const { return key_; }
  const std::vector<Attribute>& attributes() const { return attrs_; }
  const std::vector<Listener>& listeners() const { return listeners_; }
  const Children& children() const { return children_; }

  // Builders. Each has an lvalue form and one for temporaries, so chains never copy subtrees.
  Node& attr(std::string name, std::string value) &;
  Node&& attr(std::string name, std::string value) && {
    return std::move(attr(std::move(name), std::move(value)));
  }
  // A boolean attribute ("disabled", "checked", "selected"): present while on is true.
  Node& attr_if(std::string name, bool on) &;
  Node&& attr_if(std::string name, bool on) && { return std::move(attr_if(std::move(name), on)); }
  Node& id(std::string v) & { return attr("id", std::move(v)); }
  Node&& id(std::string v) && { return std::move(id(std::move(v))); }
  Node& cls(std::string v) & { return attr("class", std::move(v)); }
  Node&& cls(std::string v) && { return std::move(cls(std::move(v))); }
  Node& style(std::string v) & { return attr("style", std::move(v)); }
  Node&& style(std::string v) && { return std::move(style(std::move(v))); }
  Node& title(std::string v) & { return attr("title", std::move(v)); }
  Node&& title(std::string v) && { return std::move(title(std::move(v))); }
  Node& type(std::string v) & { return attr("type", std::move(v)); }
  Node&& type(std::string v) && { return std::move(type(std::move(v))); }
  Node& href(std::string v) & { return attr("href", std::move(v)); }
  Node&& href(std::string v) && { return std::move(href(std::move(v))); }
  Node& value(std::string v) & { return attr("value", std::move(v)); }
  Node&& value(std::string v) && { return std::move(value(std::move(v))); }
  // Siblings with keys are matched by key, so a moved row keeps its DOM nodes and its state.
  Node& key(std::string k) &;
  Node&& key(std::string k) && { return std::move(key(std::move(k))); }

  Node& on(std::string event, Handler handler) &;
  Node&& on(std::string event, Handler handler) && {
    return std::move(on(std::move(event), std::move(handler)));
  }
  template <class F>
  Node& on_click(F f) & {
    return on("click", plain(std::move(f)));
  }
  template <class F>
  Node&& on_click(F f) && {
    return std::move(on_click(std::move(f)));
  }
  template <class F>
  Node& on_submit(F f) & {
    return on("submit", plain(std::move(f)));
  }
  template <class F>
  Node&& on_submit(F f) && {
    return std::move(on_submit(std::move(f)));
  }
  // The handler gets the element's value as the page has it.
  template <class F>
  Node& on_input(F f) & {
    return on("input", with_value(std::move(f)));
  }
  template <class F>
  Node&& on_input(F f) && {
    return std::move(on_input(std::move(f)));
  }
  template <class F>
  Node& on_change(F f) & {
    return on("change", with_value(std::move(f)));
  }
  template <class F>
  Node&& on_change(F f) && {
    return std::move(on_change(std::move(f)));
  }

  Node& add(Node child) &;
  void reserve_children(std::size_t count) { children_.reserve(count); }
  Node&& add(Node child) && { return std::move(add(std::move(child))); }

 private:
  friend class detail::Tree;

  template <class F>
  static Handler plain(F f) {
    if constexpr (std::is_invocable_v<F&, const Event&>) {
      return Handler(std::move(f));
    } else {
      return [f = std::move(f)](const Event&) mutable { f(); };
    }
  }
  template <class F>
  static Handler with_value(F f) {
    if constexpr (std::is_invocable_v<F&, const Event&>) {
      return Handler(std::move(f));
    } else {
      return [f = std::move(f)](const Event& e) mutable { f(e.value); };
    }
  }

  Kind kind_ = Kind::fragment;
  const char* tag_ = nullptr;
  std::string text_;
  std::string key_;
  std::vector<Attribute> attrs_;
  std::vector<Listener> listeners_;
  Children children_;
  std::shared_ptr<const detail::ComponentDef> component_;
};

// Text that is written as it is, never escaped: only the content of a <style> or <script>
// element, for the library texts compiled into the program. Anywhere else it stops the program.
Node raw_text(std::string text);

// Nothing; keeps the place of a conditional part so its siblings keep theirs.
inline Node none() { return Node(); }
inline Node when(bool condition, Node node) { return condition ? std::move(node) : Node(); }

// The tag must be a string literal (it is kept by pointer).
template <class... C>
Node el(const char* tag, C&&... children) {
  Node node = Node::element(tag);
  node.reserve_children(sizeof...(C));
  (node.add(Node(std::forward<C>(children))), ...);
  return node;
}

// A tag's builder: div(children...) makes a <div> element.
struct Tag {
  const char* name;
  template <class... C>
  Node operator()(C&&... children) const {
    return el(name, std::forward<C>(children)...);
  }
};

inline constexpr Tag div{"div"};
inline constexpr Tag span{"span"};
inline constexpr Tag p{"p"};
inline constexpr Tag a{"a"};
inline constexpr Tag b{"b"};
inline constexpr Tag i{"i"};
inline constexpr Tag em{"em"};
inline constexpr Tag h1{"h1"};
inline constexpr Tag h2{"h2"};
inline constexpr Tag h3{"h3"};
inline constexpr Tag h4{"h4"};
inline constexpr Tag h5{"h5"};
inline constexpr Tag h6{"h6"};
inline constexpr Tag button{"button"};
inline constexpr Tag input{"input"};
inline constexpr Tag textarea{"textarea"};
inline constexpr Tag select{"select"};
inline constexpr Tag option{"option"};
inline constexpr Tag label{"label"};
inline constexpr Tag form{"form"};
inline constexpr Tag img{"img"};
inline constexpr Tag br{"br"};
inline constexpr Tag hr{"hr"};
inline constexpr Tag ul{"ul"};
inline constexpr Tag ol{"ol"};
inline constexpr Tag li{"li"};
inline constexpr Tag table{"table"};
inline constexpr Tag thead{"thead"};
inline constexpr Tag tbody{"tbody"};
inline constexpr Tag tr{"tr"};
inline constexpr Tag th{"th"};
inline constexpr Tag td{"td"};
inline constexpr Tag style{"style"};
inline constexpr Tag script{"script"};
inline constexpr Tag link_element{"link"};  // link() is the router's
inline constexpr Tag nav{"nav"};
inline constexpr Tag small{"small"};
inline constexpr Tag strong{"strong"};

// A component: a function returning the element tree, with hooks of its own. Without props a
// parent's re-render leaves it alone; it renders again only when a signal it read is written.
template <class F>
requires std::invocable<F&> Node component(F f) {
  detail::ComponentDef def;
  def.type.type = &detail::type_tag<F>;
  if constexpr (std::is_pointer_v<F>) {
    def.type.function = reinterpret_cast<void (*)()>(f);
  }
  def.render = [f = std::move(f)](const detail::PropsBase*) mutable -> Node { return f(); };
  return Node::component(std::move(def));
}

// With props, compared with operator== to decide whether a parent's re-render renders it again.
template <class F, class P>
requires std::invocable<F&, const P&> Node component(F f, P props) {
  detail::ComponentDef def;
  def.type.type = &detail::type_tag<F>;
  if constexpr (std::is_pointer_v<F>) {
    def.type.function = reinterpret_cast<void (*)()>(f);
  }
  def.props = std::make_shared<const detail::PropsOf<P>>(std::move(props));
  def.render = [f = std::move(f)](const detail::PropsBase* props) mutable -> Node {
    return f(static_cast<const detail::PropsOf<P>*>(props)->value);
  };
  return Node::component(std::move(def));
}

}  // namespace tallisk::ui
