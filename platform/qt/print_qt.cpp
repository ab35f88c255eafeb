/*
 * Draws laid-out pages on a Qt printer, steps a long job behind a progress window and wraps the Qt
 * clipboard. print sets up the printer, takes the user's choices when there is no PDF path, and
 * hands over to drawPages. The print dialog and the progress window each run a nested event loop
 * inside a ModalScope, so a close request to the calling thread ends them like a cancel. Strings
 * cross into Qt as UTF-8.
 */
#include "platform/qt/print_qt.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/qt/thread_hub.h"

namespace vm::qt {
namespace {

// The families the reports name, and what stands in for them here.
QString family(const std::string& name) {
  if (name == "Arial") return QStringLiteral("Liberation Sans");
  if (name == "Times New Roman") return QStringLiteral("Liberation Serif");
  if (name == "Courier New") return QStringLiteral("Liberation Mono");
  return QString::fromStdString(name);
}

// Draws every page; the printer is set up already.
bool drawPages(QPrinter& printer, const PrintDocument& doc, std::string& reason) {
  QPainter painter;
  if (!painter.begin(&printer)) {
    reason = "The printer cannot be started.";
    return false;
  }
  // Layout positions are in points, 72 to the inch: at 600 dots per inch the scale is 8.333, so x
  // = 36 lands 300 dots from the origin.
  const double scale = printer.resolution() / 72.0;
  const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  const QRectF page = printer.pageRect(QPrinter::DevicePixel);
  // Positions are from the paper's corner; the painter's origin is the
  // printable area's.
  const QPointF origin = paper.topLeft() - page.topLeft();
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    // begin has opened the first page already, so a new one is asked for only between pages.
    if (i > 0 && !printer.newPage()) {
      reason = "The printer refused a new page.";
      painter.end();
      return false;
    }
    for (const PrintText& t : doc.pages[i].items) {
      QFont font(family(t.font));
      font.setPointSizeF(t.size);
      font.setBold(t.bold);
      painter.setFont(font);
      painter.drawText(origin + QPointF(t.x * scale, t.y * scale), QString::fromStdString(t.text));
    }
  }
  if (!painter.end()) {
    reason = "The printer could not finish the report.";
    return false;
  }
  return true;
}

}  // namespace

bool QtPrinter::print(const PrintDocument& doc, std::string& reason) {
  reason.clear();
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(QString::fromStdString(doc.title));
  printer.setPageSize(QPageSize(QSizeF(doc.pageWidth, doc.pageHeight), QPageSize::Point));
  printer.setFullPage(true);
  if (pdfPath_.empty()) {
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    ModalScope modal([&dialog] { dialog.reject(); });
    // False with an empty reason means that the user cancelled; the failures further down set a
    // reason.
    if (dialog.exec() != QDialog::Accepted || modal.cancelled()) return false;
  } else {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdfPath_));
  }
  if (!drawPages(printer, doc, reason)) {
    if (!pdfPath_.empty()) reason = "The file " + pdfPath_ + " cannot be written.";
    return false;
  }
  if (!pdfPath_.empty() && !QFileInfo::exists(QString::fromStdString(pdfPath_))) {
    reason = "The file " + pdfPath_ + " was not written.";
    return false;
  }
  return true;
}

bool QtPrintProgress::run(const std::string& title, const std::function<bool()>& step,
                          const std::function<std::string()>& label) {
  QDialog window(QApplication::activeWindow());
  window.setWindowTitle(QString::fromStdString(title));
  auto* text = new QLabel(QString::fromStdString(label()), &window);
  auto* abort = new QPushButton(QStringLiteral("Abort"), &window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(text);
  layout->addWidget(abort);
  QObject::connect(abort, &QPushButton::clicked, &window, &QDialog::reject);
  QTimer timer;
  // A zero-interval timer fires on each turn of the loop, so one step runs per turn and the Abort
  // button can be pressed between steps. A false from step means that the work is finished, not
  // that it failed.
  QObject::connect(&timer, &QTimer::timeout, &window, [&] {
    if (!step()) {
      timer.stop();
      window.accept();
      return;
    }
    text->setText(QString::fromStdString(label()));
  });
  timer.start(0);
  ModalScope modal([&window] { window.reject(); });
  const int result = window.exec();
  // Abort and a close request leave the timer running; only a finished job has stopped it by now.
  timer.stop();
  return result == QDialog::Accepted && !modal.cancelled();
}

bool QtClipboard::setText(const std::string& utf8) {
  QClipboard* c = QApplication::clipboard();
  if (!c) return false;
  c->setText(QString::fromStdString(utf8));
  // Qt's setText reports no failure, so the text is read back and compared.
  return c->text() == QString::fromStdString(utf8);
}

std::string QtClipboard::text() const {
  QClipboard* c = QApplication::clipboard();
  return c ? c->text().toStdString() : std::string();
}

}  // namespace vm::qt
