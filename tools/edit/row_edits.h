// The edits an author makes from the picture, each as the whole file's bytes afterwards: only
// the fields an edit changes are rewritten (in the row's own way of writing numbers, see
// rewrittenNumber), a copy is a new line after its row, a deletion takes the row's line
// away; every other byte stays as it was. An edit of a row that is not editable (ObjectRow::
// whyNot) changes nothing and says why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "edit/stage_rows.h"

namespace quenlith::edit {

struct Edited {
    std::string why;       // why nothing was done; empty when it was
    std::string bytes;     // the whole file after the edit (when done)
    bool changed = false;  // whether the bytes differ (moving an object where it is does not)
    std::size_t line = 0;  // the line of the row afterwards (of the copy, for a duplicate)
    std::size_t object = kNoObject;  // its object index afterwards (kNoObject once deleted)
    bool done() const { return why.empty(); }
};

// The object at (x, y).
Edited moveObject(const StageRows& rows, std::size_t object, std::int32_t x, std::int32_t y);

// The object's sizes, in its shape's order (RADIUS; WIDTH, HEIGHT, DEPTH): as many as the
// shape has.
Edited resizeObject(const StageRows& rows, std::size_t object,
                    const std::vector<std::int32_t>& sizes);

// The sizes a wheel step gives: each size (or only size `which`, from 0) grown by `delta`,
// saturating at the 32-bit limit; shrinking stops at 1, or where a size already below 1
// stands, since an object without size shows nothing to take hold of again.
constexpr std::size_t kEverySize = static_cast<std::size_t>(-1);
std::vector<std::int32_t> grownSizes(const ObjectRow& row, std::int32_t delta,
                                     std::size_t which = kEverySize);

// A copy of the row on a new line after it, its X and Y moved by (dx, dy) (saturating), its
// other bytes the row's own, ended as the row is ended. A last line without a line end keeps
// none: the copy gets the line end before the row, or "\n" in a file that has none.
Edited duplicateObject(const StageRows& rows, std::size_t object, std::int32_t dx, std::int32_t dy);

// The row's line removed with its line end; for a last line without one, with the line end
// before it, so that the file still ends without one.
Edited deleteObject(const StageRows& rows, std::size_t object);

}  // namespace quenlith::edit
