#include "frames/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quenlith::tools {
namespace {

// libpng's own handler would print a line of its own: the failed write's errno is kept for
// the caller's message instead, and its warnings are of no use to a user.
void keepError(png_structp png, png_const_charp) {
    *static_cast<int*>(png_get_error_ptr(png)) = errno;
    png_longjmp(png, 1);
}
void noWarning(png_structp, png_const_charp) {}

// libpng reports errors by a jump back to the setjmp below; this function holds no C++ object
// that the jump could skip, so a failed write (a full disk) leaks nothing.
bool encode(std::FILE* file, const png_byte* rgb, int width, int height, int* error) {
    *error = ENOMEM;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, keepError, noWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb + static_cast<std::size_t>(y) * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writePng(const std::string& path, const std::uint32_t* argb, int width, int height,
              std::string* why) {
    std::vector<png_byte> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
        rgb[3 * i] = static_cast<png_byte>(argb[i] >> 16);
        rgb[3 * i + 1] = static_cast<png_byte>(argb[i] >> 8);
        rgb[3 * i + 2] = static_cast<png_byte>(argb[i]);
    }
    auto failed = [&](int error) {
        if (why != nullptr) *why = std::strerror(error != 0 ? error : EIO);
        return false;
    };
    // A link is followed: the picture goes where it leads, and the link stays.
    std::string target = path;
    if (char* real = realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    // A regular file, or none yet, is written beside itself and renamed over at the end, so a
    // write that fails (a full disk, a folder gone) leaves the last picture whole and no part
    // of the new one. Anything else (a device, a pipe) is written straight to.
    struct stat info;
    const bool inPlace = stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
    std::string written = target;
    int fd = -1;
    if (inPlace) {
        fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    } else {
        const std::size_t slash = target.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        // Another writer's file of the same name is left alone: the next name is tried.
        static std::atomic<unsigned> serial{0};
        for (int tries = 0; tries < 100; ++tries) {
            written = folder + "." + name + "." + std::to_string(getpid()) + "-" +
                      std::to_string(serial++) + ".part";
            // Made as fopen would make the picture itself: 0666 less the umask.
            fd = open(written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0 || errno != EEXIST) break;
        }
    }
    if (fd < 0) return failed(errno);
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        if (!inPlace) unlink(written.c_str());
        return failed(error);
    }
    int error = 0;
    bool done = encode(file, rgb.data(), width, height, &error);
    errno = 0;
    if (std::fclose(file) != 0 && done) {
        done = false;
        error = errno;
    }
    if (done && !inPlace && rename(written.c_str(), target.c_str()) != 0) {
        done = false;
        error = errno;
    }
    if (!done) {
        if (!inPlace) unlink(written.c_str());
        return failed(error);
    }
    if (why != nullptr) why->clear();
    return true;
}

bool readPng(const std::string& path, std::vector<std::uint8_t>* rgb, int* width, int* height) {
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    // Set before PNG_IMAGE_SIZE, which derives the bytes per pixel from the format.
    png.format = PNG_FORMAT_RGB;
    *width = static_cast<int>(png.width);
    *height = static_cast<int>(png.height);
    rgb->resize(PNG_IMAGE_SIZE(png));
    // The zero stride means tightly packed rows; on failure here the outputs have already been
    // changed.
    return png_image_finish_read(&png, nullptr, rgb->data(), 0, nullptr) != 0;
}

}  // namespace quenlith::tools
