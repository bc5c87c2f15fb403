// quenlith-make-icon FRAME.png CENTRE_X CENTRE_Y SIDE OUT_DIR SIZE...
// Cuts the square of SIDE pixels centred on (CENTRE_X, CENTRE_Y) out of a frame of the
// program and writes it at each SIZE as OUT_DIR/SIZExSIZE/apps/quenlith.png, the layout of
// an icon theme. The build makes the program's icons so from a frame of the sample stage.
// Where the square reaches past the frame, the frame's edge pixels carry on (the stage's
// clear colour), so a shape near the edge can still sit in the middle of the icon.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frames/png_file.h"

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// One output pixel's share of the source along an axis: the source pixels it covers and how
// much of each, so that a size that does not divide the side (48 of 256) still averages
// every source pixel once.
struct Tap {
    int source;
    double weight;
};

std::vector<std::vector<Tap>> taps(int side, int size) {
    std::vector<std::vector<Tap>> all(size);
    const double scale = static_cast<double>(side) / size;
    for (int out = 0; out < size; ++out) {
        const double begin = out * scale, end = (out + 1) * scale;
        for (int s = static_cast<int>(begin); s < end && s < side; ++s) {
            const double covered = std::min<double>(s + 1, end) - std::max<double>(s, begin);
            if (covered > 0) all[out].push_back({s, covered / scale});
        }
    }
    return all;
}

int clampTo(int value, int limit) {
    return value < 0 ? 0 : value >= limit ? limit - 1 : value;
}

// The square scaled to SIZE, as ARGB for the PNG writer (alpha unused).
std::vector<std::uint32_t> scaledSquare(const Image& frame, int left, int top, int side, int size) {
    const std::vector<std::vector<Tap>> axis = taps(side, size);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double sum[3] = {0, 0, 0};
            for (const Tap& row : axis[y]) {
                const int sy = clampTo(top + row.source, frame.height);
                for (const Tap& column : axis[x]) {
                    const int sx = clampTo(left + column.source, frame.width);
                    const std::uint8_t* p =
                        &frame.rgb[3 * (static_cast<std::size_t>(sy) * frame.width + sx)];
                    for (int c = 0; c < 3; ++c) sum[c] += p[c] * row.weight * column.weight;
                }
            }
            std::uint32_t pixel = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                const long level = std::lround(sum[c]);
                pixel |= static_cast<std::uint32_t>(level < 0     ? 0
                                                    : level > 255 ? 255
                                                                  : level)
                         << (16 - 8 * c);
            }
            out[static_cast<std::size_t>(y) * size + x] = pixel;
        }
    }
    return out;
}

bool makeDirectories(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

int usage() {
    std::fprintf(stderr,
                 "usage: quenlith-make-icon FRAME.png CENTRE_X CENTRE_Y SIDE OUT_DIR SIZE...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) return usage();
    const int centreX = std::atoi(argv[2]), centreY = std::atoi(argv[3]), side = std::atoi(argv[4]);
    const std::string outDir = argv[5];
    if (side <= 0) return usage();
    Image frame;
    if (!quenlith::tools::readPng(argv[1], &frame.rgb, &frame.width, &frame.height)) {
        std::fprintf(stderr, "quenlith-make-icon: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 6; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0) return usage();
        const std::string dir = outDir + "/" + argv[i] + "x" + argv[i] + "/apps";
        const std::string path = dir + "/quenlith.png";
        const std::vector<std::uint32_t> icon =
            scaledSquare(frame, centreX - side / 2, centreY - side / 2, side, size);
        if (!makeDirectories(dir) || !quenlith::tools::writePng(path, icon.data(), size, size)) {
            std::fprintf(stderr, "quenlith-make-icon: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
