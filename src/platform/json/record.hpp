// How a record describes its fields once: a name, a JSON key per field and a member pointer.
// Readers, writers, field_index and debug_text are all derived from that one table.
//
//   struct ClassItem {
//     std::string id;
//     std::string title;
//     static constexpr std::string_view type_name = "ClassItem";
//     static constexpr auto fields() {
//       return std::tuple{json::field("id", &ClassItem::id), json::field("title",
//       &ClassItem::title)};
//     }
//   };
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

namespace tallisk::json {

// How a debug text shows a field's value.
enum class Mask {
  none,
  // A text shown as *** when not empty, "" when empty.
  secret,
};

// What the debug text of a general JSON value hides: the value of the top object's member
// `member` as ***; and when `secrets`, every text, member names included, but those in `shown`
// as "***" (members whose names are masked fold into one) and every number as ***. A record with
// such a field says what it hides from its own values: `static Hidden hidden(const R&)`.
struct Hidden {
  std::string_view member = {};
  bool secrets = false;
  std::span<const std::string_view> shown = {};
};

template <class R, class T>
struct Field {
  using Type = T;
  std::string_view name;
  T R::*member;
  Mask mask = Mask::none;
};

template <class R, class T>
constexpr Field<R, T> field(std::string_view name, T R::*member) {
  return {name, member, Mask::none};
}
template <class R, class T>
constexpr Field<R, T> secret_field(std::string_view name, T R::*member) {
  return {name, member, Mask::secret};
}

template <class R>
concept Record = requires {
  { R::type_name } -> std::convertible_to<std::string_view>;
  R::fields();
};

template <Record R>
constexpr std::size_t field_count = std::tuple_size_v<decltype(R::fields())>;

// Calls f(field) for every field in declaration order.
template <Record R, class F>
constexpr void for_each_field(F&& f) {
  std::apply([&](const auto&... fields) { (f(fields), ...); }, R::fields());
}

// Calls f(field) for the field at `index`.
template <Record R, class F>
void visit_field(std::size_t index, F&& f) {
  static constexpr auto fields = R::fields();
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (void)((I == index ? (f(std::get<I>(fields)), true) : false) || ...);
  }
  (std::make_index_sequence<field_count<R>>{});
}

template <Record R>
constexpr std::array<std::string_view, field_count<R>> field_names() {
  return std::apply(
      [](const auto&... fields) {
        return std::array<std::string_view, field_count<R>>{fields.name...};
      },
      R::fields());
}

// The field's place in declaration order for a JSON key, compared byte for byte.
template <Record R>
std::optional<std::size_t> field_index(std::string_view key) {
  static constexpr auto names = field_names<R>();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == key) return i;
  }
  return std::nullopt;
}

// A type that wraps one value under a name of its own, shown as Name(value).
template <std::size_t N>
struct TypeName {
  char text[N];
  constexpr TypeName(const char (&name)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = name[i];
  }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

template <TypeName Name, class T>
struct Wrapper {
  static constexpr std::string_view wrapper_name = Name.view();
  T value{};
  friend bool operator==(const Wrapper&, const Wrapper&) = default;
};

}  // namespace tallisk::json
