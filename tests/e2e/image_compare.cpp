// image_compare A.png B.ppm: compares two 640 x 480 pictures of the same stage drawn by two
// renderers. Pixels that are not the clear colour form each picture's object mask; the
// masks must overlap almost wholly (the objects stand in the same places) and where both have
// an object the colours must be identical in all but a thousandth of the pixels and never
// more than one level apart (the same shading). Prints the figures.
// image_compare --exact A.png B.ppm: the same picture, pixel for pixel (one renderer's frame
// and its window); prints how many pixels differ and the first of them.
// image_compare --count RRGGBB ROW B.ppm: prints how many pixels of that colour lie in the
// rows from ROW down (a mark the preview draws over the stage).
// image_compare --ink B.ppm: a message box's text and button: prints how many pixels above
// the button differ from the box's background, and 1 when a button shows (its top edge is
// the first row with an unbroken run of 40 such pixels), else 0 0.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frames/png_file.h"

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    const unsigned char* at(int x, int y) const {
        return &rgb[3 * (static_cast<std::size_t>(y) * width + x)];
    }
};

bool readPpm(const char* path, Image* image) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    int maxValue = 0;
    const bool ok = std::fscanf(f, "P6 %d %d %d", &image->width, &image->height, &maxValue) == 3 &&
                    maxValue == 255 && std::fgetc(f) != EOF;
    if (ok) {
        image->rgb.resize(static_cast<std::size_t>(image->width) * image->height * 3);
        if (std::fread(image->rgb.data(), 1, image->rgb.size(), f) != image->rgb.size())
            image->rgb.clear();
    }
    std::fclose(f);
    return ok && !image->rgb.empty();
}

bool isBackground(const unsigned char* p) {
    return std::abs(p[0] - 0x28) <= 2 && std::abs(p[1] - 0x28) <= 2 && std::abs(p[2] - 0x50) <= 2;
}

int compareExactly(const Image& a, const Image& b) {
    long differing = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (std::memcmp(a.at(x, y), b.at(x, y), 3) != 0 && differing++ == 0)
                firstX = x, firstY = y;
    if (differing == 0) {
        std::printf("all %d x %d pixels equal\n", a.width, a.height);
        return 0;
    }
    const unsigned char *pa = a.at(firstX, firstY), *pb = b.at(firstX, firstY);
    std::printf(
        "%ld of %d x %d pixels differ; the first at (%d, %d): %02x%02x%02x, not %02x%02x%02x\n",
        differing, a.width, a.height, firstX, firstY, pb[0], pb[1], pb[2], pa[0], pa[1], pa[2]);
    return 1;
}

int countColour(const Image& b, const char* colour, int fromRow) {
    const unsigned long rgb = std::strtoul(colour, nullptr, 16);
    const unsigned char want[3] = {static_cast<unsigned char>(rgb >> 16),
                                   static_cast<unsigned char>(rgb >> 8),
                                   static_cast<unsigned char>(rgb)};
    long count = 0;
    for (int y = std::max(fromRow, 0); y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) count += std::memcmp(b.at(x, y), want, 3) == 0;
    std::printf("%ld\n", count);
    return 0;
}

int inkOfBox(const Image& b) {
    if (b.width < 2 || b.height < 2) return 2;
    const unsigned char* background = b.at(1, 1);
    long ink = 0;
    for (int y = 0; y < b.height; ++y) {
        int run = 0, longest = 0;
        long row = 0;
        for (int x = 0; x < b.width; ++x) {
            const bool inked = std::memcmp(b.at(x, y), background, 3) != 0;
            run = inked ? run + 1 : 0;
            longest = std::max(longest, run);
            row += inked;
        }
        if (longest >= 40) {
            std::printf("%ld 1\n", ink);
            return 0;
        }
        ink += row;
    }
    std::printf("0 0\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--count") == 0) {
        Image b;
        if (!readPpm(argv[4], &b)) return 2;
        return countColour(b, argv[2], std::atoi(argv[3]));
    }
    if (argc == 3 && std::strcmp(argv[1], "--ink") == 0) {
        Image b;
        if (!readPpm(argv[2], &b)) return 2;
        return inkOfBox(b);
    }
    const bool exact = argc == 4 && std::strcmp(argv[1], "--exact") == 0;
    if (argc != 3 && !exact) return 2;
    argv += exact;
    Image a, b;
    if (!quenlith::tools::readPng(argv[1], &a.rgb, &a.width, &a.height) || !readPpm(argv[2], &b) ||
        a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "image_compare: cannot read two pictures of one size\n");
        return 2;
    }
    if (exact) return compareExactly(a, b);
    long both = 0, either = 0, close = 0, same = 0;
    int worstOfAll = 0;
    double difference = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const bool inA = !isBackground(a.at(x, y)), inB = !isBackground(b.at(x, y));
            either += inA || inB;
            if (!(inA && inB)) continue;
            ++both;
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(a.at(x, y)[c] - b.at(x, y)[c]));
            difference += worst;
            close += worst <= 24;
            same += worst == 0;
            worstOfAll = std::max(worstOfAll, worst);
        }
    }
    const double overlap = either > 0 ? static_cast<double>(both) / either : 1.0;
    const double mean = both > 0 ? difference / both : 0.0;
    const double closeShare = both > 0 ? static_cast<double>(close) / both : 1.0;
    const double sameShare = both > 0 ? static_cast<double>(same) / both : 1.0;
    std::printf(
        "object pixels: %ld in both, %ld in either; overlap %.4f; mean colour difference %.2f; "
        "within 24 levels %.4f; identical %.4f; worst %d levels\n",
        both, either, overlap, mean, closeShare, sameShare, worstOfAll);
    // Both interpolate colour perspective-correctly and round to nearest, and cover the same
    // pixels. What is left (16 of 29,136 object pixels of the example stage, each one level)
    // are colours whose exact value lies within a few thousandths of a level of a rounding
    // tie, where the two renderers' order of float operations decides.
    return overlap >= 0.999 && sameShare >= 0.999 && worstOfAll <= 1 ? 0 : 1;
}
