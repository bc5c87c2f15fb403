// What tests may look at inside the helper library.
#pragma once

namespace quenlith::d3dx {

// Fonts made and not yet destroyed.
int liveFonts();

}  // namespace quenlith::d3dx
