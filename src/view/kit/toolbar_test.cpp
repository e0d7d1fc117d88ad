/*
 * Checks toolbar markup by comparing rendered HTML strings exactly: four ToolbarButton variations
 * and one full toolbar row.
 */
#include "view/kit/toolbar.hpp"

#include "platform/ui/html.hpp"

#include <gtest/gtest.h>

namespace tallisk::kit {
namespace {

// The four cases cover toolbar_button's branches: a label with the default class, a label whose
// label_class "" gives a bare span, a label "" that gives an empty span with ms-2, and no label at
// all. Where aria_label is left empty it still renders, as a bare aria-label. disabled appears
// only in the last case, which also replaces the default classes.
TEST(ToolbarButton, IconThenTheLabelSpanAsGiven) {
  const struct {
    const char* what;
    ToolbarButton button;
    const char* html;
  } cases[] = {
      {"labelled",
       {.title = "Back", .aria_label = "Back", .icon = "fa-solid fa-arrow-left", .label = "Back"},
       R"(<button class="btn btn-outline-dark text-warning" title="Back" aria-label="Back">)"
       R"(<i class="fa-solid fa-arrow-left"></i><span class="ms-2">Back</span></button>)"},
      {"label without class",
       {.title = "Save",
        .aria_label = "Save",
        .icon = "fa-solid fa-floppy-disk",
        .label = "Save",
        .label_class = ""},
       R"(<button class="btn btn-outline-dark text-warning" title="Save" aria-label="Save">)"
       R"(<i class="fa-solid fa-floppy-disk"></i><span>Save</span></button>)"},
      {"empty span",
       {.title = "Export to CSV", .icon = "fa-solid fa-file-csv", .label = ""},
       R"(<button class="btn btn-outline-dark text-warning" title="Export to CSV" aria-label>)"
       R"(<i class="fa-solid fa-file-csv"></i><span class="ms-2"></span></button>)"},
      {"no label, own class, disabled",
       {.title = "Stop Marking",
        .icon = "fa-solid fa-play",
        .classes = "btn btn-danger",
        .disabled = true},
       R"(<button class="btn btn-danger" title="Stop Marking" aria-label disabled>)"
       R"(<i class="fa-solid fa-play"></i></button>)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::render_to_html(toolbar_button(c.button)), c.html) << c.what;
  }
}

// The classes given replace the default "toolbar btn-toolbar" entirely, so they are repeated here
// with the extra flex classes. The expected string has role and aria-label before style, and the
// group before the div beside it, in the order of the parts.
TEST(PageToolbar, TheRowHoldsTheGroupAndWhatStandsBesideIt) {
  using namespace ui;
  const std::string html =
      render_to_html(page_toolbar({.classes = "toolbar btn-toolbar d-flex justify-content-between",
                                   .style = fixed_toolbar_style},
                                  {basic_actions({back_button()}), div("beside").cls("me-2")}));
  EXPECT_EQ(
      html,
      R"(<div class="container-fluid" id="toolbar"><div class="toolbar btn-toolbar d-flex )"
      R"(justify-content-between" role="toolbar" aria-label="Toolbar with button groups" style="background: )"
      R"(#1a1b1d; padding:0; padding-left: 0.5rem; position: fixed; width: 100%;"><div class="btn-group me-2" )"
      R"(role="group" aria-label="Basic actions"><button class="btn btn-outline-dark text-warning" )"
      R"(title="Back" aria-label="Back"><i class="fa-solid fa-arrow-left"></i><span class="ms-2">Back</span>)"
      R"(</button></div><div class="me-2">beside</div></div></div>)");
}

}  // namespace
}  // namespace tallisk::kit
