// Adding a folder of student documents to the rows.
#pragma once

namespace tallisk {

// Click handler of Add documents: asks for a folder and appends its new documents to the rows.
void on_add_documents();

}  // namespace tallisk
