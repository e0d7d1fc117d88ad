/*
 * Writes the edits a render produces in two forms: RecordingSink keeps each call as an Edit for
 * tests to compare, and BatchSink writes each call as a JSON array into one string. BatchSink
 * keeps a table of texts already written, so a repeated tag, name, value or event comes out as its
 * index instead of the string. take wraps the edits with the serial and seen numbers and starts
 * the next batch with an empty table. debug_text gives one readable line per Edit for test failure
 * messages.
 */
#include "platform/ui/edits.hpp"

#include "platform/text/escape.hpp"

#include <fmt/format.h>

#include <iterator>

namespace tallisk::ui {

// The doubled braces print literal ones, so a set_text edit prints as "{op 4 id 7 'Renamed' '' n
// 0}": the op as its enum number, then both text fields quoted, then the count.
std::string debug_text(const Edit& e) {
  return fmt::format("{{op {} id {} '{}' '{}' n {}}}", static_cast<int>(e.op), e.id, e.text,
                     e.value, e.count);
}

void RecordingSink::create_element(std::uint32_t id, std::string_view tag) {
  // Fields an op does not use stay empty or 0, so Edit's defaulted == compares recordings field by
  // field without false mismatches.
  edits.push_back({Op::create_element, id, std::string(tag), {}, 0});
}
void RecordingSink::create_text(std::uint32_t id, std::string_view text) {
  edits.push_back({Op::create_text, id, std::string(text), {}, 0});
}
void RecordingSink::set_attribute(std::uint32_t id, std::string_view name, std::string_view value) {
  edits.push_back({Op::set_attribute, id, std::string(name), std::string(value), 0});
}
void RecordingSink::remove_attribute(std::uint32_t id, std::string_view name) {
  edits.push_back({Op::remove_attribute, id, std::string(name), {}, 0});
}
void RecordingSink::set_text(std::uint32_t id, std::string_view text) {
  edits.push_back({Op::set_text, id, std::string(text), {}, 0});
}
void RecordingSink::append_children(std::uint32_t parent, std::uint32_t count) {
  // The parent goes in the id field and the number of nodes to pop goes in count; insert_before
  // and replace_with use the same layout.
  edits.push_back({Op::append_children, parent, {}, {}, count});
}
void RecordingSink::insert_before(std::uint32_t anchor, std::uint32_t count) {
  edits.push_back({Op::insert_before, anchor, {}, {}, count});
}
void RecordingSink::replace_with(std::uint32_t id, std::uint32_t count) {
  edits.push_back({Op::replace_with, id, {}, {}, count});
}
void RecordingSink::remove(std::uint32_t id) { edits.push_back({Op::remove, id, {}, {}, 0}); }
void RecordingSink::add_listener(std::uint32_t id, std::string_view event) {
  edits.push_back({Op::add_listener, id, std::string(event), {}, 0});
}
void RecordingSink::remove_listener(std::uint32_t id, std::string_view event) {
  edits.push_back({Op::remove_listener, id, std::string(event), {}, 0});
}
void RecordingSink::push_root(std::uint32_t id) { edits.push_back({Op::push_root, id, {}, {}, 0}); }
// A reset has no node, so id is always 0 here.
void RecordingSink::reset() { edits.push_back({Op::reset, 0, {}, {}, 0}); }

// Puts a comma before every edit except the first, then the opening bracket and the op number.
// Reset writes no id, so a batch holding only a reset reads "[12]" once write closes it.
void BatchSink::open(Op op, std::uint32_t id) {
  if (!edits_.empty()) {
    edits_ += ',';
  }
  edits_ += '[';
  number(static_cast<std::uint32_t>(op));
  if (op != Op::reset) {
    edits_ += ',';
    number(id);
  }
}

// A text already in texts_ is written as its index. A new text gets the next index (the table's
// size before it is added) and is written as an escaped JSON string. For example, "class" first
// used as an attribute name becomes index 0 and is written as "class"; a later set_text of "class"
// writes 0. Indices are shared across all kinds of text field.
void BatchSink::field(std::string_view s) {
  edits_ += ',';
  if (const auto given = texts_.find(s); given != texts_.end()) {
    number(given->second);
    return;
  }
  texts_.emplace(std::string(s), static_cast<std::uint32_t>(texts_.size()));
  text::append_script_json_string(edits_, s);
}

// Counts are always written as plain numbers and never go into the text table.
void BatchSink::field(std::uint32_t n) {
  edits_ += ',';
  number(n);
}

// Writes the decimal digits in reverse into a buffer, then appends them back to front; 305 fills
// '5','0','3' and appends "305". Ten places hold the largest uint32 (4294967295). The do-while
// makes 0 write "0".
void BatchSink::number(std::uint32_t n) {
  char digits[10];
  int used = 0;
  do {
    digits[used++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (used > 0) {
    edits_ += digits[--used];
  }
}

// Each override passes its op, id and fields to write, which emits them in that order as
// [op,id,fields...].
void BatchSink::create_element(std::uint32_t id, std::string_view tag) {
  write(Op::create_element, id, tag);
}
void BatchSink::create_text(std::uint32_t id, std::string_view s) { write(Op::create_text, id, s); }
void BatchSink::set_attribute(std::uint32_t id, std::string_view name, std::string_view value) {
  write(Op::set_attribute, id, name, value);
}
void BatchSink::remove_attribute(std::uint32_t id, std::string_view name) {
  write(Op::remove_attribute, id, name);
}
void BatchSink::set_text(std::uint32_t id, std::string_view s) { write(Op::set_text, id, s); }
void BatchSink::append_children(std::uint32_t parent, std::uint32_t count) {
  write(Op::append_children, parent, count);
}
void BatchSink::insert_before(std::uint32_t anchor, std::uint32_t count) {
  write(Op::insert_before, anchor, count);
}
void BatchSink::replace_with(std::uint32_t id, std::uint32_t count) {
  write(Op::replace_with, id, count);
}
void BatchSink::remove(std::uint32_t id) { write(Op::remove, id); }
void BatchSink::add_listener(std::uint32_t id, std::string_view event) {
  write(Op::add_listener, id, event);
}
void BatchSink::remove_listener(std::uint32_t id, std::string_view event) {
  write(Op::remove_listener, id, event);
}
void BatchSink::push_root(std::uint32_t id) { write(Op::push_root, id); }
// The 0 is dropped by open, since reset carries no id.
void BatchSink::reset() { write(Op::reset, 0); }

// Dropping the text table too means the next edit writes its texts as strings again, not as
// indices into edits that were thrown away.
void BatchSink::clear() {
  edits_.clear();
  texts_.clear();
}

// With serial 2, seen 0 and one edit this gives {"n":2,"e":[[2,2,"class","x"]],"seen":0}. With no
// edits it gives "e":[].
std::string BatchSink::take(std::uint64_t serial, std::uint64_t seen) {
  std::string batch = fmt::format("{{\"n\":{},\"e\":[", serial);
  batch += edits_;
  fmt::format_to(std::back_inserter(batch), "],\"seen\":{}}}", seen);
  // Released, not cleared: a project's first batch carries its whole table.
  std::string().swap(edits_);
  // Text indices restart at 0 in the next batch, matching the fresh edits string.
  decltype(texts_)().swap(texts_);
  return batch;
}

}  // namespace tallisk::ui
