// The project reference: the class and the assessment a project is bound to. While it is open
// the page shows the selects and SAVE; once saved, badges linking to the service's pages.
#pragma once

#include "model/service_records.hpp"
#include "model/signals.hpp"
#include "platform/ui/ui.hpp"

#include <asio/awaitable.hpp>

#include <string>
#include <vector>

namespace tallisk::workspace {

// The workspace cells the reference writes and the page's own cells behind the selects and the
// loading overlay.
struct ReferenceCells {
  ui::Signal<SigRefSaved> ref_saved;
  ui::Signal<SigClassPicked> class_picked;
  ui::Signal<bool> show_overlay;
  ui::Signal<std::string> overlay_text;
  ui::Signal<std::string> selected_class_id;
  ui::Signal<std::string> selected_ass_id;
  ui::Signal<std::string> selected_class_title;
  ui::Signal<std::string> selected_ass_title;
  ui::Signal<std::vector<ClassItem>> class_list;
  ui::Signal<std::vector<AssItem>> ass_list;
  // The class whose assessments `ass_list` holds; empty while it holds no class's.
  ui::Signal<std::string> listed_class;
  // The project's assessment (id and name) as the page found it, before any choice: what the
  // project is bound to again when a class's list no longer offers the chosen assessment.
  AssItem unchosen;
};

inline constexpr const char* classes_loading = "Fetching classes information from your account";
inline constexpr const char* assessments_not_loaded =
    "The assessments of the chosen class could not be loaded. "
    "Press Sync Information and choose the class again.";

// Shows the overlay with the text; hide_overlay takes both away.
void show_overlay(const ReferenceCells& cells, std::string text);
void hide_overlay(const ReferenceCells& cells);

// While the reference is open: the heading with Sync Information, then the selects and SAVE.
ui::Element reference_header(const ReferenceCells& cells, const std::string& api_key);
ui::Element selection_block(const ReferenceCells& cells, const std::string& api_key);
// Once saved: CLASS, CREDITS and ASSESSMENT.
ui::Element reference_badges(const ReferenceCells& cells, float credits);

std::vector<ui::Element> class_options(const std::vector<ClassItem>& classes);
// The chosen assessment's option is selected, so that a select made anew for a list (after no
// class was chosen, say) shows the assessment SAVE binds.
std::vector<ui::Element> assessment_options(const std::vector<AssItem>& assessments,
                                            const std::string& chosen);

void on_sync_information(const ReferenceCells& cells, const std::string& api_key);
void on_class_change(const ReferenceCells& cells, const std::string& api_key,
                     const std::string& value);
void on_assessment_change(const ReferenceCells& cells, const std::string& value);
void on_save_reference(const ReferenceCells& cells);

// The class list again; whatever the outcome the reference starts over at "-- Select a class --".
asio::awaitable<void> sync_classes_task(std::string api_key, ReferenceCells cells);
// The class's assessments, offered only while that class is still the chosen one; a chosen
// assessment the list does not offer is chosen no more, one it offers takes the list's title.
// When the chosen class's list fails, a notice says so, and another class's list shown until
// then goes with its choice.
asio::awaitable<void> load_assessments_task(std::string api_key, std::string class_id,
                                            ReferenceCells cells);

}  // namespace tallisk::workspace
