/*
 * Drives the program's pages for window tests by evaluating JavaScript in the web view: each
 * helper quotes its arguments with js(), then clicks, reads or waits through evaluate, page_value
 * and page_becomes. The teacher's steps chain these into runs from one page to the next, and each
 * fails the test fatally when its page does not come, so a caller checks HasFatalFailure between
 * steps, as open_project_from_list does. HurriedClock replaces the timer service while alive so
 * the program's own waits shrink by a factor. Other helpers read back exported CSV text and saved
 * project files through the store.
 */
#include "tests/window/workspace_driver.hpp"

#include "store/app_state.hpp"
#include "store/project_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

namespace tallisk::window::testing {
namespace {

// For each table row, the titles of the images in its second cell joined by " + ". row_statuses
// returns the result, and expect_every_row_shows compares its JSON form.
constexpr const char* statuses_script =
    "[...document.querySelectorAll('#main tbody tr')].map(tr => "
    "[...tr.querySelectorAll('td:nth-child(2) img')].map(i => i.title).join(' + '))";

// Reads cells by position: 0 is the number (bg-warning marks it new), 1 the status images, 2 the
// buttons, 3 a name input or plain text, 4 a div whose title is the path and a link holding the
// file name. A row without the div or the link makes the script throw.
constexpr const char* rows_shown_script =
    R"((() => [...document.querySelectorAll('#main table tbody tr')].map(tr => {
  const cells = tr.querySelectorAll('td');
  const input = cells[3].querySelector('input');
  return {
    number: cells[0].textContent, new_mark: cells[0].classList.contains('bg-warning'),
    status: [...cells[1].querySelectorAll('img')].map(i => i.title),
    disabled: [...cells[2].querySelectorAll('button')].map(b => b.disabled),
    name: input ? input.value : cells[3].textContent, editable: !!input,
    title: cells[4].querySelector('div').title, file: cells[4].querySelector('a').textContent,
    row_class: tr.className };
}))())";

// What opening a file needs from a page, for reading back what the program saved.
struct ReadBack : store::ProjectOpenView {
  // Both overrides do nothing, so opening a file only loads it into the store without marking it
  // open or navigating.
  void set_file_open(std::string) override {}
  void navigate_to(Route) override {}
};

}  // namespace

// real_ is taken from the service in use before installed_ installs this clock, because installed_
// is the last member declared and so the last one constructed.
HurriedClock::HurriedClock(int factor)
    : real_(async::timer_service()), origin_(real_.now()), factor_(factor), installed_(*this) {}

// Elapsed real time is multiplied: with a factor of 10, two real seconds after origin_ read as
// origin_ plus 20 seconds.
async::Clock::time_point HurriedClock::now() const {
  return origin_ + (real_.now() - origin_) * factor_;
}

async::CancelHook HurriedClock::start_timer(async::Clock::time_point deadline,
                                            async::Completion<Done> done) {
  // The time left in hurried terms is divided back into real time: a deadline 30 s after the
  // hurried now, with a factor of 10, sets a real timer 3 s from the real now. A deadline already
  // passed gives a real deadline in the past.
  return real_.start_timer(real_.now() + (deadline - now()) / factor_, std::move(done));
}

void choose_option(Window& window, const std::string& select, const std::string& value) {
  // Setting value from script fires no event, so a bubbling change event is dispatched as the
  // user's choice would fire one.
  window.evaluate("(() => { const s = document.querySelector(" + js(select) + "); s.value = " +
                  js(value) + "; s.dispatchEvent(new Event('change', {bubbles: true})); })()");
}

std::string value_of(Window& window, const std::string& selector) {
  return page_value(window, "document.querySelector(" + js(selector) + ")?.value ?? '(none)'")
      .get<std::string>();
}

bool notice_shows(Window& window, const std::string& text, std::chrono::milliseconds limit) {
  // Waits up to limit for any notify container whose text includes the wanted text.
  return page_becomes(window,
                      "[...document.querySelectorAll('[data-notify=\"container\"]')].some(n => "
                      "n.textContent.includes(" +
                          js(text) + "))",
                      limit);
}

bool confirm_dialog(Window& window, const std::string& text) {
  // Three stages, each required: the dialog titled "Are you sure?", its body containing the text
  // (an empty text matches any body, as save_reference uses), and the container gone after the
  // confirm click.
  if (!dialog_open(window, "Are you sure?")) return false;
  if (!page_becomes(window,
                    "document.querySelector('.swal2-html-container').textContent.includes(" +
                        js(text) + ")")) {
    return false;
  }
  window.evaluate("Swal.getConfirmButton().click()");
  return page_becomes(window, "!document.querySelector('.swal2-container')");
}

std::string page_text(Window& window) {
  // A failed evaluation becomes JSON null and dumps as "null"; otherwise the text is dumped as a
  // quoted, escaped JSON string.
  return page_try(window, "document.body.innerText").value_or(nlohmann::json()).dump();
}

std::vector<std::string> row_paths(Window& window) {
  auto paths = page_value(window,
                          "[...document.querySelectorAll('#main tbody tr td:nth-child(5) div')]"
                          ".map(d => d.title)")
                   .get<std::vector<std::string>>();
  // Sorted, so comparisons do not depend on the table's row order.
  std::sort(paths.begin(), paths.end());
  return paths;
}

nlohmann::json row_statuses(Window& window) { return page_value(window, statuses_script); }

void expect_every_row_shows(Window& window, std::size_t rows, const std::string& statuses,
                            std::chrono::milliseconds limit) {
  // The expected value is rows copies of the statuses, dumped to JSON and quoted for the page. For
  // example, 2 rows of "A + B" are compared as ["A + B","A + B"], so a wrong row count fails too.
  const std::vector<std::string> expected(rows, statuses);
  const std::string wanted = js(nlohmann::json(expected).dump());
  EXPECT_TRUE(page_becomes(
      window, "JSON.stringify(" + std::string(statuses_script) + ") === " + wanted, limit))
      << row_statuses(window).dump();
}

nlohmann::json rows_shown(Window& window) { return page_value(window, rows_shown_script); }

bool run_loop_to_end(Window& window, const std::string& toggle_title, const std::string& end_text,
                     std::chrono::milliseconds limit) {
  // Both waits always run; the panel wait has its own 20 s limit, separate from limit.
  click(window, "#toolbar button[title=" + js(toggle_title) + "]");
  const bool ended = notice_shows(window, end_text, limit);
  EXPECT_TRUE(ended) << end_text;
  const bool panel_gone =
      page_becomes(window, "!document.querySelector('#progress_total')", std::chrono::seconds(20));
  EXPECT_TRUE(panel_gone) << "the progress panel stayed after " << end_text;
  return ended && panel_gone;
}

void click_in_row(Window& window, const std::string& sid, const std::string& title) {
  // The row is found from the element with id "bname_" plus the sid, through its tr, and the
  // button by title inside that row.
  window.evaluate("document.getElementById(" + js("bname_" + sid) +
                  ").closest('tr').querySelector(" + js("button[title='" + title + "']") +
                  ").click()");
}

void open_listed_project(Window& window, const std::string& project_name) {
  using namespace std::chrono_literals;
  // Menu, project list, the item whose text equals the name exactly, then the override
  // confirmation; the step ends on TabNew.
  ASSERT_TRUE(on_page(window, "AppMenu", 30s)) << page_text(window);
  click(window, "#main button[title='View existing projects']");
  ASSERT_TRUE(on_page(window, "TabEdit")) << page_text(window);
  const std::string item =
      "[...document.querySelectorAll('li.list-group-item')].find(li => li.textContent === " +
      js(project_name) + ")";
  ASSERT_TRUE(page_becomes(window, "!!" + item)) << page_text(window);
  window.evaluate(item + ".click()");
  ASSERT_TRUE(confirm_dialog(window, project_name + " will override your current project"));
  ASSERT_TRUE(on_page(window, "TabNew")) << page_text(window);
}

void open_project_from_list(Window& window, const std::string& project_name) {
  open_listed_project(window, project_name);
  // An ASSERT inside open_listed_project returns only from that function, so its fatal failure is
  // checked here before going on.
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(page_becomes(window, "document.querySelectorAll('#main table tbody tr').length > 0"))
      << page_text(window);
}

void focus_program_window() {
  // xdotool's --sync waits until the program's top-level window really has the focus.
  ASSERT_TRUE(run_command({"xdotool", "windowfocus", "--sync", std::to_string(toplevel_xid())}));
}

void log_in_with_one_time_password(Window& window, const std::string& email,
                                   const std::string& password) {
  using namespace std::chrono_literals;
  ASSERT_TRUE(on_page(window, "LoginForm", 20s)) << page_text(window);
  // Waits until the page defines notify_close before pressing LOGIN (the btn-warning button). Each
  // field's value is checked after the real keys, before its dialog is confirmed.
  ASSERT_TRUE(page_becomes(window, "typeof notify_close === 'function'"));
  click(window, "#main button.btn-warning");
  ASSERT_TRUE(dialog_open(window, "OTP Login")) << page_text(window);
  ASSERT_TRUE(type_over_field(window, "#emailInput", email, 5));
  ASSERT_TRUE(page_becomes(window, "document.getElementById('emailInput').value === " + js(email)))
      << value_of(window, "#emailInput");
  window.evaluate("Swal.getConfirmButton().click()");
  ASSERT_TRUE(dialog_open(window, "Enter OTP")) << page_text(window);
  ASSERT_TRUE(page_becomes(window, "!!document.getElementById('otpInput')"));
  ASSERT_TRUE(type_over_field(window, "#otpInput", password, 5));
  ASSERT_TRUE(page_becomes(window, "document.getElementById('otpInput').value === " + js(password)))
      << value_of(window, "#otpInput");
  window.evaluate("Swal.getConfirmButton().click()");
  ASSERT_TRUE(on_page(window, "AppMenu", 20s)) << page_text(window);
}

void save_project_folder(Window& window, const std::string& folder) {
  ASSERT_TRUE(on_page(window, "AppMenu")) << page_text(window);
  click(window, "#main button[title='Application configuration']");
  ASSERT_TRUE(on_page(window, "TabConfig")) << page_text(window);
  // The btn-secondary button is Browse; the folder picker's choice must then appear in
  // project_folder before Save.
  click(window, "#main button.btn-secondary");
  ASSERT_TRUE(
      page_becomes(window, "document.getElementById('project_folder').value === " + js(folder)))
      << value_of(window, "#project_folder");
  click(window, "#toolbar button[title='Save']");
  ASSERT_TRUE(notice_shows(window, "saved successfully")) << page_text(window);
}

void open_new_project(Window& window) {
  ASSERT_TRUE(on_page(window, "AppMenu")) << page_text(window);
  click(window, "#main button[title='Create new project']");
  ASSERT_TRUE(on_page(window, "TabNew")) << page_text(window);
  // Waits for the class list to hold more than one option and for its fetching text to be gone.
  ASSERT_TRUE(page_becomes(window,
                           "document.querySelectorAll('#f_class option').length > 1 && "
                           "!document.body.textContent.includes('Fetching classes')"))
      << page_text(window);
}

void save_reference(Window& window, const std::string& class_id, const std::string& assessment_id) {
  // Choosing the class loads its assessments, which is waited for the same way before the
  // assessment is chosen; the confirmation accepts any body text.
  choose_option(window, "#f_class", class_id);
  ASSERT_TRUE(page_becomes(window,
                           "document.querySelectorAll('#f_ass option').length > 1 && "
                           "!document.body.textContent.includes('Fetching assessments')"))
      << page_text(window);
  choose_option(window, "#f_ass", assessment_id);
  click(window, "#main button[title='Save reference']");
  ASSERT_TRUE(confirm_dialog(window, "")) << page_text(window);
  ASSERT_TRUE(
      page_becomes(window, "document.body.textContent.includes('No Student submissions yet.')"))
      << page_text(window);
}

void add_documents(Window& window, std::size_t rows) {
  click(window, "#toolbar button[title='Add documents']");
  // Waits for exactly rows table rows; on failure the message shows the actual count.
  ASSERT_TRUE(page_becomes(
      window, "document.querySelectorAll('#main tbody tr').length === " + std::to_string(rows)))
      << page_value(window, "document.querySelectorAll('#main tbody tr').length");
}

void save_project(ProgramUnderTest& program) {
  // The output length taken before the click limits the search to what the program printed after
  // it.
  const std::size_t mark = program.output().text().size();
  click(program.page(), "#toolbar button[title='Save project']");
  ASSERT_TRUE(wait_for(
      [&] { return program.output().since(mark).find("Project Saved") != std::string::npos; },
      std::chrono::seconds(10)))
      << program.output().since(mark);
}

ProjectEntries project_row(const std::string& sid, std::string name, std::string path) {
  ProjectEntries entry;
  // The id keeps the sid from index 4 on: sid "SUB_123" gives id "ATT_123". A sid shorter than
  // four characters makes substr throw out_of_range.
  entry.id = "ATT_" + sid.substr(4);
  entry.sid = sid;
  entry.name = std::move(name);
  entry.path = std::move(path);
  return entry;
}

void write_sized_file(const std::filesystem::path& path, std::uintmax_t size) {
  std::filesystem::create_directories(path.parent_path());
  // Writes one byte, then resize_file sets the exact size, padding with zero bytes or truncating
  // (size 0 leaves the file empty).
  std::ofstream(path, std::ios::binary) << "x";
  std::filesystem::resize_file(path, size);
}

std::string file_text(const std::filesystem::path& path) {
  // A file that fails to open leaves the stream failed, and the range over it yields an empty
  // string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::vector<std::string>> csv_names_and_files(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  // A doubled quote inside quotes is one literal quote, and commas and newlines inside quotes stay
  // in the field. A record ends only at '\n', so a last line without one is dropped and a '\r'
  // stays in the last field. Only the first two fields are kept, and a line with a single field
  // makes at(1) throw. For example, name,file\n"a, ""b""",x.pdf\n gives one record: a, "b" and
  // x.pdf.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(std::move(field));
      field.clear();
    } else if (c == '\n') {
      fields.push_back(std::move(field));
      field.clear();
      records.push_back({fields.at(0), fields.at(1)});
      fields.clear();
    } else {
      field += c;
    }
  }
  // The first record is the header, which is removed.
  if (!records.empty()) records.erase(records.begin());
  return records;
}

std::optional<ProjectFile> read_saved_project(const std::filesystem::path& file) {
  ReadBack read_back;
  // Opens with empty Notices and returns a copy of the store-wide APP_PROJECT, which now holds the
  // opened file in place of whatever it held before.
  store::open_project_file(file.string(), read_back, store::Notices{});
  return store::APP_PROJECT.copy();
}

}  // namespace tallisk::window::testing
