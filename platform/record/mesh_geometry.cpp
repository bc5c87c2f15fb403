/*
 * Builds one shared, synchronized pool on first call.
 */
#include "record/mesh_geometry.h"

namespace quenlith::record {

std::pmr::memory_resource* meshHeap() {
    // Concurrent first calls still construct it once.
    static std::pmr::memory_resource* const heap = new std::pmr::synchronized_pool_resource();
    return heap;
}

}  // namespace quenlith::record
