// The tools' PNG writer (tools/tool_files/png_file.h).
#include "tools/tool_files/png_file.h"

#include <png.h>
#include <setjmp.h>

#include "tools/tool_files/tool_files.h"

// Where libpng's callbacks write, and the first reason anything failed.
struct PngSink {
    SafeOutput out;
    std::string reason;
};

// libpng's error handler: keeps the first reason, then back to the setjmp.
static void png_failed(png_structp png, png_const_charp message)
{
    PngSink *sink = (PngSink *)png_get_error_ptr(png);
    if (sink->reason.empty())
        sink->reason = std::string("libpng: ") + message;
    png_longjmp(png, 1);
}

// libpng's writer: straight into the temporary file, a write error ending
// the picture with the system's reason.
static void png_put(png_structp png, png_bytep data, png_size_t size)
{
    PngSink *sink = (PngSink *)png_get_io_ptr(png);
    std::string reason;
    if (!write_safe_output(&sink->out, data, size, &reason)) {
        sink->reason = reason;
        png_error(png, "write failed");
    }
}

// libpng's flush: nothing is buffered here.
static void png_flush_nothing(png_structp) {}

// Encodes the rows into the sink's open output; false when libpng gave up.
static bool encode_rows(PngSink *sink, int32_t width, int32_t height, int channels, PngRowSource rows,
                        void *context, uint8_t *row)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, png_failed, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, sink, png_put, png_flush_nothing);
        // Fixed choices rather than libpng's defaults, so that a later
        // libpng with other defaults still writes the same file.
        png_set_compression_level(png, 9);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
        png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8,
                     channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        png_write_info(png, info);
        for (int32_t y = 0; y < height; y++) {
            rows(context, y, row);
            png_write_row(png, row);
        }
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (!ok && sink->reason.empty())
        sink->reason = "out of memory for the picture";
    return ok;
}

bool write_png_file(const char *target, int32_t width, int32_t height, int channels, PngRowSource rows,
                    void *context, const std::vector<std::string> &inputs, std::string *reason)
{
    PngSink sink;
    if (!open_safe_output(&sink.out, target, inputs, reason))
        return false;
    std::vector<uint8_t> row((size_t)width * (size_t)channels);
    if (!encode_rows(&sink, width, height, channels, rows, context, row.data())) {
        abandon_safe_output(&sink.out);
        *reason = sink.reason;
        return false;
    }
    return commit_safe_output(&sink.out, reason);
}
