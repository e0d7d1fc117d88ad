// One-line debug texts of values, as the diagnostic lines print them: quoted escaped texts,
// shortest floats, lists in brackets, maps in braces, optionals as None / Some(...).
#pragma once

#include "platform/json/record.hpp"
#include "platform/text/escape.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tallisk::json {

// Texts in their debug form (text::debug_quoted).
inline std::string debug_text(std::string_view text) { return text::debug_quoted(text); }
// Without this overload, a std::string argument could convert to both string_view and
// nlohmann::json, and the call would be ambiguous between those two forms.
inline std::string debug_text(const std::string& text) {
  return debug_text(std::string_view(text));
}
// Without this overload, a string literal would pick the bool form, because the standard
// pointer-to-bool conversion beats the user-defined conversion to string_view.
inline std::string debug_text(const char* text) { return debug_text(std::string_view(text)); }
std::string debug_text(bool value);
std::string debug_text(std::int64_t value);
std::string debug_text(std::int32_t value);
std::string debug_text(std::uint64_t value);
std::string debug_text(double value);

// A general JSON value: Null, Bool(true), Number(2.5), String("x"), Array [...], Object {...}
// with keys in ascending byte order, less what `hidden` hides.
std::string debug_text(const nlohmann::json& value, const Hidden& hidden = {});

// All templates are declared before any is defined. A nested type, such as a vector of optionals
// or a record holding a map, can then find its element's overload when the outer template is
// instantiated.
template <class T>
std::string debug_text(const std::optional<T>& value);
template <class T>
std::string debug_text(const std::vector<T>& items);
template <class K, class V>
std::string debug_text(const std::map<K, V>& entries);
template <class K, class V>
std::string debug_text(const std::unordered_map<K, V>& entries);
template <Record R>
std::string debug_text(const R& record);
template <TypeName Name, class T>
std::string debug_text(const Wrapper<Name, T>& wrapped);

template <class T>
std::string debug_text(const std::optional<T>& value) {
  // None for an empty optional; otherwise the value's own debug text inside Some(...), for example
  // Some("x").
  return value ? "Some(" + debug_text(*value) + ")" : "None";
}

template <class T>
std::string debug_text(const std::vector<T>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += debug_text(items[i]);
  }
  return out + "]";
}

// Shared by both map kinds. Entries print in the container's iteration order, which is sorted for
// std::map and unspecified for unordered_map.
template <class Map>
std::string debug_map_text(const Map& entries) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : entries) {
    if (!first) out += ", ";
    first = false;
    out += debug_text(key) + ": " + debug_text(value);
  }
  return out + "}";
}

template <class K, class V>
std::string debug_text(const std::map<K, V>& entries) {
  return debug_map_text(entries);
}
template <class K, class V>
std::string debug_text(const std::unordered_map<K, V>& entries) {
  return debug_map_text(entries);
}

// TypeName { field: value, ... } with the masks of the field table.
template <Record R>
std::string debug_text(const R& record) {
  std::string out(R::type_name);
  out += " { ";
  bool first = true;
  for_each_field<R>([&](const auto& field) {
    if (!first) out += ", ";
    first = false;
    out += field.name;
    out += ": ";
    // Reads the field through the pointer to member stored in the field table.
    const auto& value = record.*field.member;
    using T = std::decay_t<decltype(value)>;
    // Only std::string fields honour Mask::secret. A non-empty secret prints as *** without
    // quotes, and an empty one prints as "", so an unset secret still shows as empty.
    if constexpr (std::is_same_v<T, std::string>) {
      if (field.mask == Mask::secret) {
        out += value.empty() ? "\"\"" : "***";
        return;
      }
    }
    if constexpr (std::is_same_v<T, nlohmann::json>) {
      // A record may supply a static hidden(record) that says what to mask in its JSON field.
      // Without one, the field prints unmasked.
      if constexpr (requires { R::hidden(record); }) {
        out += debug_text(value, R::hidden(record));
      } else {
        out += debug_text(value);
      }
    } else {
      out += debug_text(value);
    }
  });
  return out + " }";
}

template <TypeName Name, class T>
std::string debug_text(const Wrapper<Name, T>& wrapped) {
  // Prints the wrapper's type name with the value in parentheses, for example Flag(true).
  return std::string(Name.view()) + "(" + debug_text(wrapped.value) + ")";
}

}  // namespace tallisk::json
