/*
 * Encodes a QImage as JPEG bytes through libjpeg. JpegBytes converts the image to 8-bit RGB,
 * allocates a first output chunk of destchunk bytes, and calls compress. compress points libjpeg
 * at a TJpegError, whose error_exit jumps back instead of exiting, and at a TJpegDest, which grows
 * its buffer with realloc. On success the written bytes are copied into a QByteArray; on failure
 * the library's message becomes the error text. JpegBytes frees the buffer in either case.
 */
#include "jpegimage.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// mgr comes first, so the pointer libjpeg holds to it can be cast back to the whole struct, as
// jpegfail does.
struct TJpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf back;
    char text[JMSG_LENGTH_MAX];
};

// libjpeg's own handler ends the process; this one returns to the caller.
[[noreturn]] void jpegfail(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<TJpegError *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->text);
    std::longjmp(err->back, 1);
}

// Warnings and trace messages are dropped rather than printed.
void jpegquiet(j_common_ptr, int) {}

// A destination that grows one buffer with realloc, so the caller owns every byte
// written, also after a jump back.
struct TJpegDest {
    jpeg_destination_mgr mgr;
    unsigned char *data;
    std::size_t size;   // bytes allocated
};

// Each growth adds this many bytes, and the first buffer is the same size.
constexpr std::size_t destchunk = 65536;

void destinit(j_compress_ptr cinfo)
{
    auto *d = reinterpret_cast<TJpegDest *>(cinfo->dest);
    d->mgr.next_output_byte = d->data;
    d->mgr.free_in_buffer = d->size;
}

boolean destgrow(j_compress_ptr cinfo)
{
    auto *d = reinterpret_cast<TJpegDest *>(cinfo->dest);
    // If realloc fails, the old block stays in d->data for JpegBytes to free, and ERREXIT1 leaves
    // through jpegfail.
    auto *bigger = static_cast<unsigned char *>(std::realloc(d->data, d->size + destchunk));
    if (!bigger)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    // libjpeg calls this only when the buffer is full, so the new free space starts at the old
    // size.
    d->mgr.next_output_byte = bigger + d->size;
    d->mgr.free_in_buffer = destchunk;
    d->data = bigger;
    d->size += destchunk;
    return TRUE;
}

void destterm(j_compress_ptr) {}

// Only plain C objects live between setjmp and a jump back, so nothing is left undestroyed.
bool compress(const unsigned char *rgb, int width, int height, int stride, int quality, TJpegDest &dest,
              char *message)
{
    jpeg_compress_struct cinfo;
    TJpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegfail;
    err.mgr.emit_message = jpegquiet;
    err.text[0] = 0;
    // setjmp returns 0 when first called and nonzero when jpegfail jumps back.
    if (setjmp(err.back)) {
        jpeg_destroy_compress(&cinfo);
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.text);
        return false;
    }
    jpeg_create_compress(&cinfo);
    dest.mgr.init_destination = destinit;
    dest.mgr.empty_output_buffer = destgrow;
    dest.mgr.term_destination = destterm;
    cinfo.dest = &dest.mgr;
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    // Three components in R, G, B byte order, matching Format_RGB888.
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE limits the quantization table values to the baseline range.
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are addressed by stride (bytesPerLine) rather than width times three, because
        // QImage may pad each row.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + std::size_t(cinfo.next_scanline) * std::size_t(stride));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

namespace jy {

QByteArray JpegBytes(const QImage &image, int quality, QString *error)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // A null image converts to a null image, and a null image is rejected here along with images
    // of zero size.
    if (rgb.isNull() || rgb.width() <= 0 || rgb.height() <= 0) {
        if (error)
            *error = QStringLiteral("Empty image");
        return {};
    }
    TJpegDest dest{};
    dest.data = static_cast<unsigned char *>(std::malloc(destchunk));
    // The size is 0 when malloc failed.
    dest.size = dest.data ? destchunk : 0;
    char message[JMSG_LENGTH_MAX] = {};
    QByteArray bytes;
    if (!dest.data) {
        if (error)
            *error = QStringLiteral("Out of memory");
        return bytes;
    }
    const bool ok =
        compress(rgb.constBits(), rgb.width(), rgb.height(), int(rgb.bytesPerLine()), quality, dest, message);
    if (ok)
        bytes = QByteArray(reinterpret_cast<const char *>(dest.data),
                           qsizetype(dest.size - dest.mgr.free_in_buffer));
    else if (error)
        *error = QString::fromLocal8Bit(message);
    std::free(dest.data);
    return bytes;
}

} // namespace jy
