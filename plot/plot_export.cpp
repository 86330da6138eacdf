// Writing the picture to a file: PNG, SVG or PDF by the name's extension.
#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <cctype>
#include <filesystem>
#include <string>

#include "base/file_replace.h"
#include "plot/plot_renderer.h"

namespace quorlin::plot {

namespace {

// The dot is kept: "Plot.PNG" gives ".png". A name without an extension gives an empty string,
// which PictureTypeKnown refuses.
std::string LowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

Result<void> PictureTypeKnown(const std::string& outPath) {
  const std::string ext = LowerExtension(outPath);
  if (ext == ".png" || ext == ".svg" || ext == ".pdf") return Ok();
  return Failure{"unknown picture type \"" + ext + "\" of " + outPath + ": use .png, .svg or .pdf"};
}

// Both limits are themselves allowed, and each side is checked on its own.
Result<void> PictureSizeValid(int width, int height) {
  if (width >= kMinPictureSide && height >= kMinPictureSide && width <= kMaxPictureSide &&
      height <= kMaxPictureSide)
    return Ok();
  return Failure{"picture size " + std::to_string(width) + "x" + std::to_string(height) + " outside " +
                 std::to_string(kMinPictureSide) + " to " + std::to_string(kMaxPictureSide)};
}

namespace {

// The picture's bytes, drawn into memory so that the file is written like a
// Touchstone file: complete or not at all, the old picture kept on a failure.
Result<QByteArray> DrawnPicture(const TwoPort& data, const PlotCaption& caption, const std::string& outPath, int width,
                                int height) {
  // Type and size are settled before anything is drawn, so the last branch below can only mean
  // PDF.
  if (Result<void> known = PictureTypeKnown(outPath); !known) return known.failure();
  if (Result<void> fits = PictureSizeValid(width, height); !fits) return fits.failure();
  const std::string ext = LowerExtension(outPath);
  // A plain QCoreApplication fails this cast too; drawing text needs the GUI one.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
    return Failure{"drawing needs a QGuiApplication"};
  const QSize size(width, height);
  const QString title = QString::fromStdString(caption.title);
  QByteArray bytes;
  // The buffer writes into bytes and does not own it, so bytes is declared first and outlives it.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Stays false unless the encoder or the painter reports success.
  bool drawn = false;
  if (ext == ".png") {
    // Light compression: zlib's default level triples the time for 2% smaller files.
    drawn = RenderPlotImage(data, caption, size).save(&buffer, "PNG", 70);
  } else if (ext == ".svg") {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    // The view box equals the size, so one drawing unit is one pixel.
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(title);
    svg.setDescription(QString::fromStdString(caption.comment));
    // Declared after its device, so it is destroyed first; a paint device must outlive its
    // painter.
    QPainter painter;
    if (painter.begin(&svg)) {
      DrawPlot(painter, data, caption, size);
      // Ended explicitly, both to learn the result and to have the document finished before the
      // buffer is closed.
      drawn = painter.end();
    }
  } else {
    // width and height do not shape a PDF: the picture fills the page inside the margins. A4
    // landscape less 10 mm a side is 277 by 190 mm, about 785 by 538 points. The resolution has to
    // be set before pdf.width() and pdf.height() are read, as they count in its units.
    QPdfWriter pdf(&buffer);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                  QPageLayout::Millimeter));
    // Device units of one point, so the picture's pixel lengths read as points.
    pdf.setResolution(72);
    pdf.setTitle(title);
    pdf.setCreator(QStringLiteral("Quorlin"));
    QPainter painter;
    if (painter.begin(&pdf)) {
      DrawPlot(painter, data, caption, QSize(pdf.width(), pdf.height()));
      drawn = painter.end();
    }
  }
  buffer.close();
  if (!drawn || bytes.isEmpty()) return Failure{"cannot draw " + outPath};
  return bytes;
}

// The view borrows the array's memory, so the array must stay alive and unchanged while the view
// is used.
std::string_view BytesOf(const QByteArray& bytes) {
  return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

Result<void> Written(const FileWriteResult& written, const std::string& path) {
  if (!written) return Failure{"cannot write " + path + ": " + ErrorText(written.error)};
  return Ok();
}

}  // namespace

Result<void> RenderPlot(const TwoPort& data, const PlotCaption& caption, const std::string& outPath, int width,
                        int height) {
  // A picture that cannot be drawn returns before the file is touched.
  const Result<QByteArray> picture = DrawnPicture(data, caption, outPath, width, height);
  if (!picture) return picture.failure();
  return Written(ReplaceWholeFile(outPath, BytesOf(*picture)), outPath);
}

Result<std::string> RenderPlotFresh(const TwoPort& data, const PlotCaption& caption, const std::string& outPath,
                                    int width, int height) {
  const Result<QByteArray> picture = DrawnPicture(data, caption, outPath, width, height);
  if (!picture) return picture.failure();
  std::string path = outPath;
  // CreateFreshFile gets the local copy, and Written takes path by reference, so the error text
  // and the returned value both show the path as that call left it.
  if (const Result<void> written = Written(CreateFreshFile(path, BytesOf(*picture)), path); !written)
    return written.failure();
  return path;
}

}  // namespace quorlin::plot
