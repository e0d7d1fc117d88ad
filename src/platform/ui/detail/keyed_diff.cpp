// The diff of a list whose children all have keys: matched by key, and only the nodes outside
// a longest run that kept its order move.
#include "platform/ui/detail/dom_positions.hpp"
#include "platform/ui/detail/tree.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tallisk::ui::detail {
namespace {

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

}  // namespace tallisk::ui::detail
