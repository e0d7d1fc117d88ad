// Finding the student documents under a picked folder that the table does not have yet.
#pragma once

#include "model/documents.hpp"
#include "model/records.hpp"

#include <string>
#include <vector>

namespace tallisk::store {

struct WalkLine {
  bool to_err = false;
  std::string text;
};

struct DocumentWalk {
  std::vector<ProjectEntries> rows;  // new rows, in walk order
  std::vector<WalkLine> lines;       // the diagnostics, in the order they happened
};

// Walks the folder depth first in the file system's order, entering no link and taking none,
// skipping entries that cannot be read. A plain file becomes a new row when it is at most
// max_document_bytes, its extension is docx, pdf, txt, png or jpg in any case, its path is valid
// UTF-8, and no known path is its path or has its file name.
DocumentWalk walk_documents(const std::string& folder, const std::vector<std::string>& known_paths);

}  // namespace tallisk::store
