/*
 * Builds the project-reference part of the workspace page and handles its events: the header with
 * Sync Information, the class and assessment selects with SAVE, and, once saved, the badges
 * linking to the service's pages. Every element and handler reads and writes the shared
 * ReferenceCells signals, and choices are also written into store::APP_PROJECT. Choosing a class
 * starts load_assessments_task, and Sync Information starts sync_classes_task; each shows the
 * overlay before its request and hides it once a reply is acted on. A reply is handled after
 * co_await, so it checks the current choice before changing anything, and "-1" stands for "nothing
 * chosen" throughout.
 */
#include "view/workspace/reference.hpp"

#include "bridge/listener.hpp"
#include "bridge/notify.hpp"
#include "platform/log/log.hpp"
#include "platform/text/escape.hpp"
#include "service/classes_resource.hpp"
#include "store/app_state.hpp"
#include "view/kit/credits_badge.hpp"
#include "view/kit/page_script.hpp"
#include "view/kit/service_addresses.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace tallisk::workspace {
namespace {

using namespace ui;

// Builds one option per item, showing the title with the id as its value. The item whose id equals
// chosen gets the selected attribute, so a select built anew opens on the current choice.
template <class Item>
std::vector<Element> options_of(const std::vector<Item>& items, const std::string& chosen = "") {
  std::vector<Element> options;
  options.reserve(items.size());
  for (const Item& item : items) {
    options.push_back(option(item.title).value(item.id).attr_if("selected", item.id == chosen));
  }
  return options;
}

// A screen reader never hears of options added to a select that WebKitGTK has already shown,
// so each list gets a select of its own: the key changes with the list.
template <class Item>
std::string list_key(const std::vector<Item>& items) {
  // Each id and title is prefixed by its length. Example: id "ab" with title "c" gives "2:ab1:c",
  // while id "a" with title "bc" gives "1:a2:bc", so different lists do not run together into one
  // key. Equal lists give equal keys and keep the select they already have.
  std::string key;
  for (const Item& item : items) {
    key += fmt::format("{}:{}{}:{}", item.id.size(), item.id, item.title.size(), item.title);
  }
  return key;
}

// The placeholder option carries "-1", the value every handler reads as no choice.
Element list_select(const char* placeholder, std::string key, std::vector<Element> options) {
  return select(option(placeholder).value("-1"), std::move(options)).key(std::move(key));
}

// The first item with exactly that id.
template <class Item>
const Item* find_item(const std::vector<Item>& items, const std::string& id) {
  auto found =
      std::find_if(items.begin(), items.end(), [&id](const Item& item) { return item.id == id; });
  // The pointer points into items, so it is only usable while that vector is left unchanged.
  return found == items.end() ? nullptr : &*found;
}

Element reference_link(std::string text, std::string href) {
  return a(std::move(text))
      .cls("text-decoration-underline text-white")
      .attr("target", "_blank")
      .href(std::move(href));
}

// "{base}/{section}/{id}" with one leading prefix taken off the id when it starts with it, the id
// escaped as one segment.
std::string service_page(std::string_view base_url, std::string_view section, std::string_view id,
                         std::string_view prefix) {
  // Only one prefix is removed. With prefix "CLASS_", "CLASS_CLASS_1" becomes "CLASS_1",
  // "CLASS_7Z" becomes "7Z", and "CLS_10H" stays whole.
  if (id.starts_with(prefix)) id.remove_prefix(prefix.size());
  // Escaping keeps slashes, "?" and "#" inside the one segment. Example: "7/../x" becomes
  // "7%2F..%2Fx" rather than adding path parts.
  return fmt::format("{}/{}/{}", base_url, section, text::escape_path_segment(id));
}

Element badge(const char* text) { return span(text).cls("badge bg-success me-2"); }

// The select then shows "-- Select an assessment --", so SAVE asks for one rather than binding
// the class to an assessment of another class.
void forget_assessment(const ReferenceCells& cells) {
  cells.selected_ass_id.set("-1");
  cells.selected_ass_title.set("");
  // The project goes back to cells.unchosen, the assessment it held before any choice on this
  // page.
  store::APP_PROJECT.update([&](ProjectFile& project) {
    project.name = cells.unchosen.title;
    project.id = cells.unchosen.id;
  });
}

// The project is bound to the assessment under the title its class's list gives it.
void bind_assessment(const ReferenceCells& cells, const AssItem& assessment) {
  cells.selected_ass_title.set(assessment.title);
  store::APP_PROJECT.update([&](ProjectFile& project) {
    project.name = assessment.title;
    project.id = assessment.id;
  });
}

void offer_list(const ReferenceCells& cells, std::string class_id,
                std::vector<AssItem> assessments) {
  // chosen_ass refers into the signal and is used only before anything below sets it.
  const std::string& chosen_ass = cells.selected_ass_id.peek();
  // With no assessment chosen, the list is simply taken. Otherwise the choice is settled against
  // this list before the list is stored: it is kept under this list's title when offered, and
  // cleared when not.
  if (chosen_ass != "-1") {
    if (const AssItem* offered = find_item(assessments, chosen_ass)) {
      bind_assessment(cells, *offered);
    } else {
      forget_assessment(cells);
    }
  }
  cells.ass_list.set(std::move(assessments));
  // listed_class is written last and records whose list ass_list now holds; list_not_loaded
  // compares against it.
  cells.listed_class.set(std::move(class_id));
}

// Another class's list would let SAVE bind its assessment to the chosen class; the chosen class's
// own list, shown before, still holds.
void list_not_loaded(const ReferenceCells& cells, const std::string& class_id) {
  // When the failing class's own list is already shown, list and choice stay and only the notice
  // is given. Example: "CLS_9E" is listed, then "-1" is chosen, then "CLS_9E" again, and that list
  // fails.
  if (cells.listed_class.peek() != class_id) {
    forget_assessment(cells);
    cells.ass_list.set({});
    cells.listed_class.set("");
  }
  bridge::notify("danger", assessments_not_loaded);
}

}  // namespace

void show_overlay(const ReferenceCells& cells, std::string text) {
  cells.show_overlay.set(true);
  cells.overlay_text.set(std::move(text));
}

void hide_overlay(const ReferenceCells& cells) {
  cells.show_overlay.set(false);
  cells.overlay_text.set("");
}

std::vector<Element> class_options(const std::vector<ClassItem>& classes) {
  return options_of(classes);
}
std::vector<Element> assessment_options(const std::vector<AssItem>& assessments,
                                        const std::string& chosen) {
  return options_of(assessments, chosen);
}

Element reference_header(const ReferenceCells& cells, const std::string& api_key) {
  // The lambda captures cells and api_key by value, so the click handler holds its own copy of the
  // key after this call returns.
  return h3(button(i().cls("fa-solid fa-rotate"))
                .cls("me-2 btn btn-outline-light text-white")
                .title("Sync Information")
                .attr("aria-label", "")
                .on_click([cells, api_key] { on_sync_information(cells, api_key); }),
            "Project Reference");
}

Element selection_block(const ReferenceCells& cells, const std::string& api_key) {
  const std::vector<ClassItem>& classes = cells.class_list.read();
  const std::vector<AssItem>& assessments = cells.ass_list.read();
  return Children{
      b("CLASS"),
      list_select("-- Select a class --", list_key(classes), class_options(classes))
          .id("f_class")
          .cls("form-control")
          .on_change([cells, api_key](const std::string& value) {
            on_class_change(cells, api_key, value);
          }),
      when(cells.class_picked.read().value,
           Children{b("ASSESSMENT").cls("mt-2 d-block"),
                    list_select("-- Select an assessment --", list_key(assessments),
                                assessment_options(assessments, cells.selected_ass_id.read()))
                        .id("f_ass")
                        .cls("form-control")
                        .on_change([cells](const std::string& value) {
                          on_assessment_change(cells, value);
                        })}),
      button(i().cls("fa-solid fa-floppy-disk me-2"), "SAVE")
          .title("Save reference")
          .cls("btn btn-small btn-secondary")
          .on_click([cells] { on_save_reference(cells); }),
  };
}

Element reference_badges(const ReferenceCells& cells, float credits) {
  // Both hrefs come from service_page with the service's prefix removed, e.g. "WORK_55" gives
  // "{base}/tasks/55".
  const std::string base_url = kit::service_addresses().base_url();
  const std::string class_page =
      service_page(base_url, "classes", cells.selected_class_id.read(), "CLASS_");
  const std::string assessment_page =
      service_page(base_url, "tasks", cells.selected_ass_id.read(), "WORK_");
  return div(b(badge("CLASS"), reference_link(cells.selected_class_title.read(), class_page)),
             kit::credits_badge(credits, {.background = "bg-dark", .color = "#CDDC39"}),
             b(badge("ASSESSMENT"),
               reference_link(cells.selected_ass_title.read(), assessment_page)))
      .cls("mb-2 d-flex justify-content-between");
}

void on_sync_information(const ReferenceCells& cells, const std::string& api_key) {
  // The overlay goes up before the task starts; the task takes it down at its end.
  show_overlay(cells, classes_loading);
  spawn(sync_classes_task(api_key, cells));
}

// The parameters are taken by value, so they are copied into the coroutine frame and stay valid
// across the co_await.
asio::awaitable<void> sync_classes_task(std::string api_key, ReferenceCells cells) {
  if (auto classes =
          co_await service::classes_resource(kit::service_addresses(), std::move(api_key))) {
    // On failure class_list keeps the list it had, so the select still offers the earlier classes.
    cells.class_list.set(std::move(*classes));
  }
  // Whatever the outcome, the class choice and the saved flag are reset. APP_PROJECT, ass_list and
  // selected_ass_id are not touched, so the project keeps its reference.
  cells.class_picked.set({false});
  cells.ref_saved.set({false});
  cells.selected_class_id.set("-1");
  // An unchanged list keeps its key and thus its select element, which would go on showing the old
  // class; the script puts the shown value back to the placeholder.
  kit::run_page_script("$('#f_class').val('-1')");
  hide_overlay(cells);
}

void on_class_change(const ReferenceCells& cells, const std::string& api_key,
                     const std::string& value) {
  // escape_controls keeps control characters in service ids from acting on the terminal; the cells
  // and the project get the value as it came.
  log::out("Selected Class {}", text::escape_controls(value));
  cells.selected_class_id.set(value);
  // No request is made for "-1" and the overlay is left as is; a reply still pending then finds
  // "-1" and hides it.
  if (value == "-1") {
    cells.class_picked.set({false});
    return;
  }
  // class_picked is set even for an id the list lacks, so the assessment select shows and the list
  // is requested. Only the project's class fields depend on finding the class.
  cells.class_picked.set({true});
  if (const ClassItem* picked = find_item(cells.class_list.peek(), value)) {
    // The title is copied out of the list, so the calls below do not keep a pointer into
    // class_list's vector.
    const std::string title = picked->title;
    cells.selected_class_title.set(title);
    log::out("Selected Class title: {}", text::escape_controls(title));
    store::APP_PROJECT.update([&](ProjectFile& project) {
      project.class_name = title;
      project.class_id = value;
    });
  }
  show_overlay(cells, "Fetching assessments information for the selected class");
  spawn(load_assessments_task(api_key, value, cells));
}

asio::awaitable<void> load_assessments_task(std::string api_key, std::string class_id,
                                            ReferenceCells cells) {
  auto assessments =
      co_await service::assessment_list(kit::service_addresses(), std::move(api_key), class_id);
  // A reply for a class no longer chosen would offer another class's assessments; the overlay
  // then waits for the chosen class's own reply, unless no class is chosen.
  const std::string& chosen = cells.selected_class_id.peek();
  // Example: "CLS_9E" is chosen, then "CLS_10H", and 9E's reply arrives first. The chosen class is
  // "CLS_10H", so that reply is dropped and the overlay stays for 10H's reply.
  if (chosen != class_id) {
    if (chosen == "-1") hide_overlay(cells);
    co_return;
  }
  if (assessments) {
    offer_list(cells, class_id, std::move(*assessments));
  } else {
    list_not_loaded(cells, class_id);
  }
  // Reached only for the chosen class's own reply, whether it succeeded or failed.
  hide_overlay(cells);
}

void on_assessment_change(const ReferenceCells& cells, const std::string& value) {
  log::out("Selected Ass {}", text::escape_controls(value));
  cells.selected_ass_id.set(value);
  // Choosing the placeholder records "-1" but leaves the project's binding as it is; SAVE then
  // warns.
  if (value == "-1") return;
  const AssItem* picked = find_item(cells.ass_list.peek(), value);
  // An id the list lacks is recorded as chosen but binds nothing.
  if (picked == nullptr) return;
  log::out("Selected Ass title: {}", text::escape_controls(picked->title));
  bind_assessment(cells, *picked);
}

void on_save_reference(const ReferenceCells& cells) {
  // The class is checked before the assessment, so with neither chosen only the class warning is
  // given.
  if (!cells.class_picked.peek().value) {
    bridge::notify("warning", "Pick a class and its assessment first.");
  } else if (cells.selected_ass_id.peek() == "-1") {
    bridge::notify("warning", "Pick an assessment first.");
  } else {
    // Both choices are present, so the bridge prompt runs " askProjectNew(); "; saving goes on
    // from that prompt.
    spawn(bridge::prompt_listener(" askProjectNew(); "));
  }
}

}  // namespace tallisk::workspace
