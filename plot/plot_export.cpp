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

std::string LowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

bool PictureTypeKnown(const std::string& outPath, std::string& error) {
  const std::string ext = LowerExtension(outPath);
  if (ext == ".png" || ext == ".svg" || ext == ".pdf") return true;
  error = "unknown picture type \"" + ext + "\" of " + outPath + ": use .png, .svg or .pdf";
  return false;
}

bool PictureSizeValid(int width, int height, std::string& error) {
  if (width >= kMinPictureSide && height >= kMinPictureSide && width <= kMaxPictureSide &&
      height <= kMaxPictureSide)
    return true;
  error = "picture size " + std::to_string(width) + "x" + std::to_string(height) + " outside " +
          std::to_string(kMinPictureSide) + " to " + std::to_string(kMaxPictureSide);
  return false;
}

bool RenderPlot(const PlotData& data, const std::string& outPath, int width, int height, std::string& error) {
  if (!PictureTypeKnown(outPath, error) || !PictureSizeValid(width, height, error)) return false;
  const std::string ext = LowerExtension(outPath);
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    error = "drawing needs a QGuiApplication";
    return false;
  }
  const QSize size(width, height);
  const QString title = QString::fromStdString(data.title);
  // Drawn into memory first, so that the file is written like a Touchstone
  // file: complete or not at all, the old picture kept on a failure.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  bool drawn = false;
  if (ext == ".png") {
    // Light compression: zlib's default level triples the time for 2% smaller files.
    drawn = RenderPlotImage(data, size).save(&buffer, "PNG", 70);
  } else if (ext == ".svg") {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(title);
    svg.setDescription(QString::fromStdString(data.comment));
    QPainter painter;
    if (painter.begin(&svg)) {
      DrawPlot(painter, data, size);
      drawn = painter.end();
    }
  } else {
    QPdfWriter pdf(&buffer);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                  QPageLayout::Millimeter));
    // Device units of one point, so the picture's pixel lengths read as points.
    pdf.setResolution(72);
    pdf.setTitle(title);
    pdf.setCreator(QStringLiteral("Quorlin"));
    QPainter painter;
    if (painter.begin(&pdf)) {
      DrawPlot(painter, data, QSize(pdf.width(), pdf.height()));
      drawn = painter.end();
    }
  }
  buffer.close();
  if (!drawn || bytes.isEmpty()) {
    error = "cannot draw " + outPath;
    return false;
  }
  const FileWriteResult written =
      ReplaceWholeFile(outPath, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (!written) {
    error = "cannot write " + outPath + ": " + ErrorText(written.error);
    return false;
  }
  return true;
}

}  // namespace quorlin::plot
