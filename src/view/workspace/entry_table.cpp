#include "view/workspace/entry_table.hpp"

#include "view/workspace/row_actions.hpp"

#include "generated/asset_names.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace tallisk::workspace {
namespace {

using namespace ui;

struct EntryRowProps {
  std::size_t index = 0;
  EntriesCell entries;
  ProjectEntries row;
  bool operator==(const EntryRowProps&) const = default;
};

Element EntryRow(const EntryRowProps& props) {
  return render_entry_row(props.index, props.entries, props.row);
}

// The fields a row shows. The feedback (`data`, most of a marked row's bytes) stays out of the
// props, so a loop pass over a large table copies and compares only short texts.
ProjectEntries shown_fields(const ProjectEntries& row) {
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

Element status_cell(const ProjectEntries& row) {
  return td(when(row.is_new, status_image("New File", assets::note_gif)),
            when(row.is_uploaded, status_image("Uploaded File", assets::submit_gif)),
            when(row.is_name_saved && row.is_marked,
                 status_image("Marked Submission", assets::marked_gif)),
            when(row.is_name_saved && !row.is_marked,
                 status_image("Name Identified File", assets::identified_gif)));
}

Element action_button(const char* title, const char* icon, bool disabled) {
  return button(i().cls(icon))
      .cls("btn btn-small btn-secondary")
      .title(title)
      .attr_if("disabled", disabled);
}

Element action_cell(const ProjectEntries& row, const EntriesCell& entries) {
  const std::string& sid = row.sid;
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
  const bool editable = (row.is_uploaded || row.is_name_saved) && !row.is_auto_name;
  Element name = editable ? input().cls("form-control").id("name_" + row.sid).value(row.name)
                          : Element(row.name);
  return td(std::move(name)).style("min-width: 250px");
}

Element path_cell(const ProjectEntries& row) {
  return td(div(a(shown_file_name(row))
                    .cls("text-decoration-underline")
                    .style("cursor:pointer")
                    .on_click([path = row.path] { on_open_entry_file(path); }))
                .cls("text-truncate col-10")
                .title(row.path));
}

}  // namespace

Element render_entry_row(std::size_t index, EntriesCell entries, const ProjectEntries& row) {
  Element cells = tr(td(std::to_string(index + 1))
                         .cls(std::string("text-end ") + (row.is_new ? "bg-warning" : "")),
                     status_cell(row), action_cell(row, entries), name_cell(row), path_cell(row));
  if (row.is_processing) cells.cls("table-danger");
  return cells;
}

Element entry_table(const Entries& rows, EntriesCell entries) {
  Children body;
  body.reserve(rows.size());
  for (std::size_t n = 0; n < rows.size(); ++n) {
    body.push_back(
        component(EntryRow, EntryRowProps{n, entries, shown_fields(rows[n])}).key(rows[n].id));
  }
  auto head = [](const char* text) { return th(text).cls("text-center"); };
  return table(thead(tr(head("#"), head("STATUS"), head("ACTION"), head("NAME/ID"), head("PATH"))
                         .cls("table-dark")),
               tbody(std::move(body)))
      .cls("table table-striped table-hover");
}

}  // namespace tallisk::workspace
