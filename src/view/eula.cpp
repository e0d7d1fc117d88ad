/*
 * Builds the licence page: a fixed agreement text of headings, paragraphs and two lettered lists,
 * under a toolbar whose one Back button returns to the login form. agreement() assembles the text
 * from the ui element helpers, using lettered() for the two lists. TabEULA puts the text, with
 * container and margin classes, in a page frame named "TabEULA" after the toolbar, which is
 * mounted as its own component. Nothing is kept between calls: each call builds the elements anew,
 * and the page's only action is the navigation in go_to_login.
 */
#include "view/eula.hpp"

#include "model/route.hpp"
#include "platform/ui/ui.hpp"
#include "view/kit/page_frame.hpp"
#include "view/kit/toolbar.hpp"

#include <initializer_list>

namespace tallisk {
namespace {

using namespace ui;

// Click handler of the Back button. It only changes the route, and the page test sees this as a
// new "/" entry after "/tab_eula" in the history.
void go_to_login() { navigate_to(Route::LoginForm); }

// Turns each string, in the given order, into one li of an ordered list. With type "a" the items
// are marked a, b, c and so on instead of with numbers. The first list has five items and the
// second three, and the page test counts them, so adding or removing an item must be matched in
// that test. An empty brace list gives an empty ol.
Element lettered(std::initializer_list<const char*> items) {
  Element list = ol().attr("type", "a");
  for (const char* item : items) list.add(li(item));
  return list;
}

// The agreement as one div of elements in reading order. The page test compares every h1 to h6
// inside it, tag and text, against a fixed list in this order, so renaming, reordering or changing
// the level of any heading must be repeated there. The wording refers to the parties only as "you"
// and "the Licensor". Another test checks that the page's HTML contains none of a list of names,
// so no name may be added.
Element agreement() {
  return div(
      h1("END-USER LICENSE AGREEMENT (EULA)"), h2("EFFECTIVE DATE: October 26, 2025"),
      p("This End-User License Agreement (the \"Agreement\") is a legal agreement between you, "
        "either as an "
        "individual or on behalf of the organisation you represent (\"you\"), and the publisher of "
        "this desktop "
        "application (the \"Licensor\"), covering the application, its updates and its "
        "accompanying "
        "documentation (together, the \"Application\")."),
      p("By installing, accessing or using the Application you accept this Agreement and agree to "
        "be bound by it. "
        "If you do not accept it, do not install, access or use the Application."),

      h3("1. Grant of License and Ownership"), h4("1.1. Limited License Grant"),
      p("Subject to your continued compliance with this Agreement, the Licensor grants you a "
        "limited, "
        "non-exclusive, non-transferable, non-sublicensable and revocable license to install and "
        "use the "
        "Application for your personal purposes or for the internal business purposes of your "
        "organisation. Any "
        "other use requires the Licensor's prior written consent."),
      h4("1.2. Intellectual Property Rights"),
      p("The Application is licensed, not sold. The Licensor and its suppliers retain all right, "
        "title and "
        "interest in and to the Application, including every copy, modification and derivative "
        "work, and all "
        "intellectual property rights in it. No right is granted to you except as expressly stated "
        "in this "
        "Agreement."),

      h3("2. Strict Restrictions on Use and Integrity"),
      p("The restrictions in this section protect the Application, the services it connects to and "
        "their other "
        "users. Any breach of this section is a material breach of this Agreement and ends your "
        "license at once, "
        "without prejudice to any other remedy available to the Licensor."),
      h4("2.1. Protection of Network and Service Integrity"),
      p("You shall not, and shall not permit any other person to:"),
      lettered({
          "reverse engineer, decompile, disassemble or otherwise attempt to derive the source code "
          "of the "
          "Application, or tamper with, patch or circumvent any of its protections or checks;",
          "intercept, alter, replay or forge the network traffic between the Application and the "
          "services it "
          "uses, or modify that traffic in any way not authorised by the Licensor;",
          "access or call the internal or undocumented interfaces of the Application or of its "
          "services other "
          "than through the Application's ordinary operation;",
          "scrape, harvest, mine or otherwise extract data from the Application or its services by "
          "automated "
          "means;",
          "disrupt, overload or impair the Application or its services, or interfere with any "
          "other user's use "
          "of them.",
      }),
      h4("2.2. Legal and Copyright Compliance"), p("In your use of the Application you shall:"),
      lettered({
          "comply with every law and regulation that applies to you and to the material you "
          "process with it;",
          "respect the copyright and other intellectual property conventions that apply to the "
          "documents and "
          "works you handle;",
          "process no material that you are not entitled to use, or that infringes the rights of "
          "any third "
          "party.",
      }),

      h3("3. Warranty, Liability, and User Security"), h4("3.1. \"AS IS\" Warranty Disclaimer"),
      p("The Application is provided \"as is\" and \"as available\", with all faults and without "
        "warranty of any "
        "kind. To the fullest extent permitted by law the Licensor disclaims all warranties, "
        "express or implied, "
        "including those of merchantability, fitness for a particular purpose, accuracy and "
        "non-infringement, and "
        "does not warrant that the Application will be uninterrupted or free of errors."),
      h4("3.2. User Security Liability"),
      p("You are responsible for the security of your account, your credentials and keys, and the "
        "computers, "
        "networks and storage on which you install and use the Application. The Licensor is not "
        "liable for any "
        "loss arising from unauthorised access to your account or systems, or from your failure to "
        "keep them "
        "secure."),
      h4("3.3. Indemnification"),
      p("You shall indemnify, defend and hold harmless the Licensor and its officers, employees "
        "and suppliers "
        "against any claim, loss, liability, damage or expense, including reasonable legal fees, "
        "arising from "
        "your use of the Application, the material you process with it or your breach of this "
        "Agreement."),

      h3("4. Term and Termination"), h4("4.1. Term"),
      p("This Agreement takes effect when you first install, access or use the Application and "
        "remains in force "
        "until it is terminated as set out below."),
      h4("4.2. Termination"),
      p("The Licensor may suspend or terminate this Agreement and your license at any time if you "
        "breach any of "
        "its terms. On termination you must stop all use of the Application and delete every copy "
        "in your "
        "possession. The sections on ownership, restrictions, warranty, liability and "
        "indemnification survive "
        "termination."),

      h3("5. Maintenance, Updates, and Data"), h4("5.1. Updates and Support"),
      p("The Licensor has no obligation to provide maintenance or support for the Application. The "
        "Licensor may "
        "at any time provide or apply updates, fixes or new versions, which may change or remove "
        "features, and "
        "which are governed by this Agreement unless other terms accompany them."),
      h4("5.2. Data Privacy"),
      p("Your use of the Application, and any data that it or its services collect or process, is "
        "subject to the "
        "Licensor's privacy policy as published from time to time."));
}

}  // namespace

// The row gets only a background style, not fixed_toolbar_style's fixed position and full width,
// so it scrolls away with the text. It keeps the default "toolbar btn-toolbar" classes, which the
// page test selects to read this style, and it holds exactly one button, which the test counts.
Element EulaToolbar() {
  return kit::page_toolbar({.style = "background: #1a1b1d"},
                           {kit::basic_actions({kit::back_button().on_click(go_to_login)})});
}

// The toolbar goes in through component(), so it renders as its own component, and the agreement
// follows it as a plain element. "container mt-4 mb-4" sets the margins and is also the selector
// the heading test searches under, which keeps the toolbar out of that search.
Element TabEULA() {
  return kit::page_frame("TabEULA", component(EulaToolbar), agreement().cls("container mt-4 mb-4"));
}

}  // namespace tallisk
