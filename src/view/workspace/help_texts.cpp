/*
 * Defines the three help texts as raw string literals of HTML, each held by a std::string_view
 * into static storage, so the views stay valid for the whole run and own nothing. The header has
 * to be included first: its extern declarations give these namespace-scope const definitions
 * external linkage, which a const variable would otherwise lack, so other files could not link to
 * them. Each text is inserted as markup, so edits must keep the tags balanced.
 */
#include "view/workspace/help_texts.hpp"

namespace tallisk::workspace {

// The raw literal starts and ends with a newline and indentation, which HTML treats as plain
// whitespace. Its content must never hold the sequence )" because that closes the literal early.
const std::string_view reference_help = R"(
                <p>
                    Choose a project reference by selecting any available class and then the corresponding assessment.
                    Make sure the <b>rubric</b> and <b>all required information</b> are set up for the assessment in
                    the web interface of the marking service first.
                </p>
                <p>
                    <b>Sync Information</b>: fetches the updated classes from the server, after you have changed the
                    project reference there.
                </p>
                <p>
                    <b>Save</b>: fixes the chosen class and assessment as the project reference.
                    Once saved, the reference cannot be modified. A new cohort or group needs a new project.
                </p>
)";

// Only Add documents is named here, since with no rows none of the workflow's row actions apply.
const std::string_view empty_table_help = R"(
                <p>
                    Use <b>Add documents</b> to add some files for student submissions.
                </p>
)";

// The numbered steps keep the order the loops need. The identify loop takes rows that are uploaded
// and not in progress. The mark loop takes rows whose name is saved and that are not yet marked.
// So a row goes through upload, identify and marking in that order. The empty <i> elements are
// Font Awesome icons styled with Bootstrap button classes, and they draw only where the page loads
// those stylesheets.
const std::string_view workflow_help = R"(
                <p>
                    You can follow these steps to complete the marking process, which allows you to export the results to JSON or CSV:
                </p>
                <ol>
                    <li>
                        <i class="fa-solid fa-upload btn btn-dark text-warning"></i> <b>Batch upload files</b>:
                        uploads the newly added documents.
                    </li>
                    <li>
                        <i class="fa-solid fa-users btn btn-dark text-warning"></i> <b>Identify students</b>:
                        tries to identify the students' names once the files are uploaded. You can also type a name
                        and save it with the small save icon <i class="fa-solid fa-floppy-disk btn-small btn-secondary btn"></i>.
                    </li>
                    <li>
                        <i class="fa-solid fa-play btn btn-dark text-warning"></i> <b>Process queued submissions</b>:
                        queues all available submissions for marking once every student's name is known.
                    </li>
                </ol>
                <hr>
                <p>
                    Once the marking process is completed, you can use these actions below to control the results:
                </p>
                <p>
                    <i class="fa-brands fa-js btn btn-dark"></i> <b>Export to JSON</b>:
                    writes the current submissions into the project's folder as a JSON file.
                </p>
                <p>
                    <i class="fa-solid fa-file-csv btn btn-dark"></i> <b>Export to CSV</b>:
                    writes the current submissions into the project's folder as a CSV file.
                </p>
                <p>
                    <i class="fa-solid fa-floppy-disk btn btn-dark"></i> <b>Save project</b>:
                    remember to save the project, so that no work is lost.
                </p>
                <hr>
                <p>
                    Additionally, you can use these actions below to control the existing data within your submissions:
                </p>
                <p>
                    <i class="fa-solid fa-trash-can btn-small btn-secondary btn"></i> <b>Remove this entry</b>:
                    deletes the submission from the local list, or from the server.
                </p>
                <p>
                    <i class="fa-solid fa-eye btn-small btn-secondary btn"></i> <b>View feedback</b>:
                    opens the live feedback on the server in a new window.
                </p>
                <p>
                    <i class="fa-solid fa-angles-up btn-small btn-secondary btn"></i> <b>Manual marking</b>:
                    marks the submission again.
                </p>
                <p>
                    <i class="fa-solid fa-retweet btn-small btn-secondary btn"></i> <b>Sync feedback</b>:
                    fetches the feedback data from the server again.
                </p>
)";

}  // namespace tallisk::workspace
