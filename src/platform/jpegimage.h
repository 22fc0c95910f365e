#pragma once
// A picture as a JPEG file image through libjpeg: 24-bit RGB in, baseline, not greyscale.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace jy {

// The JPEG bytes of the image at the quality given (0..100); empty, with the library's
// text in *error, when libjpeg refused.
QByteArray JpegBytes(const QImage &image, int quality = 90, QString *error = nullptr);

} // namespace jy
