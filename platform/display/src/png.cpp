#include "display/png.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace display {

namespace {

void on_png_error(png_structp png, png_const_charp message) {
    if (auto* error = static_cast<std::string*>(png_get_error_ptr(png))) *error = message;
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

std::string system_error(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// libpng reports errors by longjmp, so nothing with a destructor may be created between the
// setjmp and the end of this function.
bool encode(FILE* file, const PixelBuffer& image, std::string& error) {
    std::vector<png_byte> row(static_cast<std::size_t>(image.width) * 3);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
    if (!png) {
        error = "out of memory for the PNG encoder";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory for the PNG encoder";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        const std::uint32_t* src = image.row(y);
        for (int x = 0; x < image.width; ++x) {
            row[static_cast<std::size_t>(x) * 3 + 0] = static_cast<png_byte>(src[x] >> 16);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(src[x] >> 8);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(src[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_png(const std::string& path, const PixelBuffer& pixels, std::string& error) {
    error.clear();
    if (!pixels.pixels || pixels.width <= 0 || pixels.height <= 0) {
        error = "nothing to write: the image is empty";
        return false;
    }
    if (pixels.stride < pixels.width) {
        error = "the image's rows are shorter than its width";
        return false;
    }
    const std::string partial = path + ".partial-" + std::to_string(::getpid());
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) {
        error = system_error("cannot create", partial);
        return false;
    }
    bool ok = encode(file, pixels, error);
    if (std::fclose(file) != 0 && ok) {
        error = system_error("cannot write", partial);
        ok = false;
    }
    if (ok && std::rename(partial.c_str(), path.c_str()) != 0) {
        error = system_error("cannot rename the finished image to", path);
        ok = false;
    }
    if (!ok) std::remove(partial.c_str());
    return ok;
}

bool write_png(const std::string& path, const PixelBuffer& pixels) {
    std::string error;
    if (write_png(path, pixels, error)) return true;
    std::fprintf(stderr, "PNG not written: %s\n", error.c_str());
    return false;
}

bool read_png(const std::string& path, Image& out, std::string& error) {
    error.clear();
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        out.pixels[i] = static_cast<std::uint32_t>(bytes[i * 3]) << 16 |
                        static_cast<std::uint32_t>(bytes[i * 3 + 1]) << 8 | bytes[i * 3 + 2];
    }
    return true;
}

}  // namespace display
