/*
 * Builds the submissions table as ui components. entry_table wraps SubmissionsTable, which reads
 * the entries cell and emits one EntryRow component per entry, keyed by the entry's id. Each row's
 * props hold a copy of the entry with its feedback removed by shown_fields, plus a has_feedback
 * flag. That flag comes from a FeedbackSeen cache memoized in the table, which parses a row's
 * `data` again only when it changes. EntryRow passes straight to render_entry_row, which lays out
 * the number, status, action, name and path cells.
 */
#include "view/workspace/entry_table.hpp"

#include "store/exports.hpp"
#include "view/workspace/row_actions.hpp"

#include "generated/asset_names.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallisk::workspace {
namespace {

using namespace ui;

// Props of one row component, compared field by field through the defaulted ==. `has_feedback`
// travels here because `row` no longer carries the `data` it is judged from.
struct EntryRowProps {
  std::size_t index = 0;
  EntriesCell entries;
  ProjectEntries row;
  bool has_feedback = false;
  bool operator==(const EntryRowProps&) const = default;
};

Element EntryRow(const EntryRowProps& props) {
  return render_entry_row(props.index, props.entries, props.row, props.has_feedback);
}

// Whether each marked row's `data` holds feedback, by position, with the text it was read from:
// a loop's pass writes the whole list back, and only a row whose feedback changed is read again.
class FeedbackSeen {
 public:
  // An unmarked row answers false and leaves the cache alone. Otherwise the vector grows to reach
  // `index`: asking for index 3 on an empty cache resizes it to 4 slots, all unread. The slot is
  // parsed again only when it was never read or its stored text differs from `row.data`.
  bool holds_feedback(std::size_t index, const ProjectEntries& row) {
    if (!row.is_marked) return false;
    if (index >= seen_.size()) seen_.resize(index + 1);
    Seen& seen = seen_[index];
    if (!seen.read || seen.data != row.data) {
      seen = {.read = true, .data = row.data, .feedback = store::holds_feedback(row.data)};
    }
    return seen.feedback;
  }
  // Drops slots past the current row count, so a shrunken list holds no stale texts. If the list
  // grows again, the new slots start unread.
  void forget_after(std::size_t rows) {
    if (seen_.size() > rows) seen_.resize(rows);
  }

 private:
  // `read` tells a never-filled slot apart from one filled from an empty `data`.
  struct Seen {
    bool read = false;
    std::string data;
    bool feedback = false;
  };
  std::vector<Seen> seen_;
};

// The fields a row shows. The feedback (`data`, most of a marked row's bytes) stays out of the
// props, so a loop pass over a large table copies and compares only short texts.
ProjectEntries shown_fields(const ProjectEntries& row) {
  // Score is zeroed and data emptied, so a change to either one alone leaves the row's props
  // equal.
  return {.id = row.id,
          .sid = row.sid,
          .is_queued = row.is_queued,
          .is_processing = row.is_processing,
          .is_new = row.is_new,
          .is_uploaded = row.is_uploaded,
          .is_marked = row.is_marked,
          .is_name_saved = row.is_name_saved,
          .path = row.path,
          .name = row.name,
          .is_auto_name = row.is_auto_name,
          .score = 0,
          .data = {}};
}

Element status_image(const char* title, std::string_view asset) {
  return img()
      .title(title)
      .attr("src", assets::asset_url(asset))
      .style("width: 32px; height: auto;");
}

// A marked row whose feedback has not arrived is not shown as done.
Element status_cell(const ProjectEntries& row, bool has_feedback) {
  // Each image has its own condition, so one cell can show several. Every status from
  // `is_name_saved` onward needs a saved name, so a marked row without one shows no status image.
  return td(when(row.is_new, status_image("New File", assets::note_gif)),
            when(row.is_uploaded, status_image("Uploaded File", assets::submit_gif)),
            when(row.is_name_saved && row.is_marked && has_feedback,
                 status_image("Marked Submission", assets::marked_gif)),
            when(row.is_name_saved && row.is_marked && !has_feedback,
                 status_image("Marked, Feedback Not Fetched", assets::alert_gif)),
            when(row.is_name_saved && !row.is_marked,
                 status_image("Name Identified File", assets::identified_gif)));
}

// The disabled attribute is present only when `disabled` is true.
Element action_button(const char* title, const char* icon, bool disabled) {
  return button(i().cls(icon))
      .cls("btn btn-small btn-secondary")
      .title(title)
      .attr_if("disabled", disabled);
}

Element action_cell(const ProjectEntries& row, const EntriesCell& entries) {
  // Each click handler captures its own copy of `sid`, and the sync handler also captures
  // `entries`, so the handlers do not point back into `row`.
  const std::string& sid = row.sid;
  // Save is disabled only for a row that is not uploaded and is named automatically. View, Manual
  // and Sync are disabled until the row is marked. Remove is never disabled.
  return td(
      div(action_button("Save and Finalized Name/ID", "fa-solid fa-floppy-disk",
                        !row.is_uploaded && row.is_auto_name)
              .id("bname_" + sid)
              .on_click([sid] { on_save_name(sid); }),
          action_button("Remove this Entry", "fa-solid fa-trash-can", false).on_click([sid] {
            on_remove_entry(sid);
          }),
          action_button("View feedback", "fa-solid fa-eye", !row.is_marked).on_click([sid] {
            on_view_feedback(sid);
          }),
          action_button("Manual marking again", "fa-solid fa-angles-up", !row.is_marked)
              .id("bmanual_" + sid)
              .on_click([sid] { on_manual_mark(sid); }),
          action_button("Sync feedback data with Server", "fa-solid fa-retweet", !row.is_marked)
              .on_click([sid, entries] { on_sync_entry(sid, entries); }))
          .cls("btn-group"));
}

Element name_cell(const ProjectEntries& row) {
  // An uploaded row with `is_auto_name` false gets an input. The same row with `is_auto_name` true
  // shows the name as plain text.
  const bool editable = (row.is_uploaded || row.is_name_saved) && !row.is_auto_name;
  Element name = editable ? input().cls("form-control").id("name_" + row.sid).value(row.name)
                          : Element(row.name);
  return td(std::move(name)).style("min-width: 250px");
}

Element path_cell(const ProjectEntries& row) {
  // The link shows the file name and the box's title keeps the whole path. The click handler
  // captures its own copy of the path.
  return td(div(a(shown_file_name(row))
                    .cls("text-decoration-underline")
                    .style("cursor:pointer")
                    .on_click([path = row.path] { on_open_entry_file(path); }))
                .cls("text-truncate col-10")
                .title(row.path));
}

}  // namespace

// Shows `index + 1`, so position 0 reads "1". A row that is not new keeps the trailing space in
// "text-end ".
Element render_entry_row(std::size_t index, EntriesCell entries, const ProjectEntries& row,
                         bool has_feedback) {
  Element cells =
      tr(td(std::to_string(index + 1))
             .cls(std::string("text-end ") + (row.is_new ? "bg-warning" : "")),
         status_cell(row, has_feedback), action_cell(row, entries), name_cell(row), path_cell(row));
  // A row being processed colours the whole row. Once processing ends the class is gone on the
  // next render.
  if (row.is_processing) cells.cls("table-danger");
  return cells;
}

namespace {

struct TableProps {
  EntriesCell entries;
  bool operator==(const TableProps&) const = default;
};

Element SubmissionsTable(const TableProps& props) {
  // The memo keeps one FeedbackSeen for this table across its renders. Without it, every pass
  // would parse every marked row's feedback again.
  FeedbackSeen& seen = *use_memo([] { return std::make_shared<FeedbackSeen>(); });
  const Entries& rows = props.entries.read();
  // This runs before the loop, so positions past the new end never answer for rows that have been
  // removed.
  seen.forget_after(rows.size());
  Children body;
  body.reserve(rows.size());
  for (std::size_t n = 0; n < rows.size(); ++n) {
    // The key follows the id, so a row that moves keeps its component, while the feedback cache
    // goes by position. When a different entry lands on a position, its different `data` forces a
    // fresh read.
    body.push_back(component(EntryRow, EntryRowProps{n, props.entries, shown_fields(rows[n]),
                                                     seen.holds_feedback(n, rows[n])})
                       .key(rows[n].id));
  }
  // Every header cell is centred.
  auto head = [](const char* text) { return th(text).cls("text-center"); };
  return table(thead(tr(head("#"), head("STATUS"), head("ACTION"), head("NAME/ID"), head("PATH"))
                         .cls("table-dark")),
               tbody(std::move(body)))
      .cls("table table-striped table-hover");
}

}  // namespace

// The cell is moved into the props, so the table component compares by which cell it is given.
Element entry_table(EntriesCell entries) {
  return component(SubmissionsTable, TableProps{std::move(entries)});
}

}  // namespace tallisk::workspace
