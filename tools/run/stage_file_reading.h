// A stage file read for a tool as the program reads it: the program's reader
// (stagefile/stage_file.h) with its size limit, and the reader's budget for the rows. What is
// not a regular file is refused before it is opened: a FIFO waits for a writer and a device
// may never end, and a tool is asked about a file.
#pragma once

#include <string>

#include "stagefile/construct_table.h"

namespace quenlith::run {

// True with the rows and the reader's notes; else false, with why in the words every tool
// prints after "cannot read FILE: " (the program's own where the program says it).
bool readStageFile(const std::string& path, ConstructTable* table, ConstructReadNotes* notes,
                   std::string* why);

}  // namespace quenlith::run
