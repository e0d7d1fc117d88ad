// Stand-in until adding documents is built.
#include "view/workspace/add_documents.hpp"

namespace tallisk {

void on_add_documents() {}

}  // namespace tallisk
