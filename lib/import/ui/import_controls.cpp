/*
 * Builds the labels, group boxes, progress bar and Abort button of the import run window, and
 * later copies an ImportWorker's texts and figures into them. buildImportControls has to run
 * first, because it fills the ImportControls pointers that showImportState uses without a check.
 * Positions are written in dialogue units and turned into pixels from the window's font, so that
 * font is set before anything is placed. The display settings are read once, at the end of
 * building; a refresh changes texts, enabled states and the progress bar.
 */
#include "lib/import/ui/import_controls.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <initializer_list>
#include <string>

#include "lib/files/settings.h"
#include "lib/import/import_run.h"
#include "lib/import/import_worker.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/resources.h"

namespace vm {
namespace {

// The window's size in dialogue units.
constexpr int kWidth = 250;
// The Abort button reaches lowest, to 142 + 14 = 156, which leaves 4 units below it.
constexpr int kHeight = 160;

// Places a control at a rectangle given in dialogue units.
template <class W>
W* place(W* w, QWidget* window, int number, int x, int y, int width, int height) {
  w->setObjectName(QStringLiteral("control%1").arg(number));
  w->setFont(window->font());
  // Measured with the window's font, not the control's, so a control given another font later
  // still sits on the common grid.
  w->setGeometry(qt::dluToPixels(QRect(x, y, width, height), window->font()));
  return w;
}

// A static text control.
QLabel* label(QWidget* window, int number, const char* text, int x, int y, int width,
              int height = 10) {
  return place(new QLabel(QString::fromLatin1(text), window), window, number, x, y, width, height);
}

// A value control: right-aligned, sunken.
QLabel* value(QWidget* window, int number, int x, int y, int width) {
  QLabel* l = label(window, number, "0", x, y, width);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  return l;
}

// The picture beside the counters, when the resources hold it.
QLabel* picture(QWidget* window) {
  QLabel* l = new QLabel(window);
  l->setObjectName(QStringLiteral("image"));
  l->setGeometry(qt::dluToPixels(QRect(196, 80, 46, 44), window->font()));
  QString file = resourceDir() + "/VM2.GIF";
  // Without the file the label stays empty but still exists, so the image pointer is set either
  // way.
  if (QFile::exists(file)) l->setPixmap(QPixmap(file));
  l->setScaledContents(true);
  return l;
}

// The value controls in the colour of display setting 23 (red in the low
// byte) and the font of display setting 35.
void applyDisplaySettings(const ImportControls& c) {
  const std::initializer_list<QLabel*> values = {c.fromText, c.toText,    c.existing,
                                                 c.skipped,  c.converted, c.imported};
  int32_t colour = -1;
  std::string unused;
  if (Konfig(8, 23, colour, unused) && colour >= 0) {
    // The byte order is blue, green, red from the top: 8454143 is 0x80FFFF and gives red 255,
    // green 255, blue 128.
    const QColor background(colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff);
    for (QLabel* l : values) {
      QPalette p = l->palette();
      p.setColor(QPalette::Window, background);
      l->setPalette(p);
      // A label does not paint its own background by default; without this the window's colour
      // would show through.
      l->setAutoFillBackground(true);
    }
  }
  int32_t size = 0;
  std::string name;
  // Needs both a font name and a positive size; otherwise the labels keep the window's font.
  if (Konfig(8, 35, size, name) && !name.empty() && size > 0) {
    const QFont f(controlText(name), size);
    for (QLabel* l : values) l->setFont(f);
  }
}

}  // namespace

// Texts of the system are 8-bit (Latin-1).
QString controlText(const std::string& text) {
  // The length is passed along, so a zero byte inside the text does not cut it short.
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Numbers 1 to 20 and 100 as the run shows them; the picture beside the
// counters; Abort is the default button and has the focus.
void buildImportControls(QWidget* window, ImportControls& c) {
  window->setFont(qt::windowFont());
  window->resize(qt::dluToPixels(QSize(kWidth, kHeight), window->font()));
  c.heading = label(window, 15, "", 8, 6, 234, 12);
  QFont bold = c.heading->font();
  bold.setBold(true);
  c.heading->setFont(bold);
  // The box and its text are both children of the window; the text lies inside by its coordinates
  // alone, 31 to 41 within 20 to 46.
  c.fromGroup =
      place(new QGroupBox(QStringLiteral(" Converting from: "), window), window, 1, 8, 20, 234, 26);
  c.fromText = label(window, 2, "", 14, 31, 222);
  c.toGroup =
      place(new QGroupBox(QStringLiteral(" Converting to: "), window), window, 3, 8, 48, 234, 26);
  c.toText = label(window, 4, "", 14, 59, 222);
  c.existingPrompt = label(window, 5, "Existing messages in database:", 8, 80, 120);
  c.existing = value(window, 6, 130, 80, 56);
  c.skippedPrompt = label(window, 7, "Messages skipped:", 8, 92, 120);
  c.skipped = value(window, 8, 130, 92, 56);
  c.convertedPrompt = label(window, 9, "Messages converted:", 8, 104, 120);
  c.converted = value(window, 10, 130, 104, 56);
  c.importedPrompt = label(window, 11, "New messages imported:", 8, 116, 120);
  c.imported = value(window, 12, 130, 116, 56);
  c.image = picture(window);
  c.progress = place(new QProgressBar(window), window, 100, 8, 130, 234, 9);
  c.progress->setTextVisible(false);
  c.status = label(window, 17, "", 8, 144, 176, 10);
  c.abort = place(new QPushButton(QStringLiteral("Abort"), window), window, 20, 192, 142, 50, 14);
  c.abort->setDefault(true);
  c.abort->setFocus();
  // As siblings of the group boxes, the two texts must stay above them in the stacking order to
  // remain visible.
  c.fromText->raise();
  c.toText->raise();
  // Comes after the value labels are created, since it uses all six pointers.
  applyDisplaySettings(c);
}

// Every control from the worker and its figures; controls 5,
// 6, 11 and 12 are enabled once storing begins.
void showImportState(const ImportWorker& worker, ImportControls& c) {
  c.heading->setText(controlText(worker.heading()));
  c.status->setText(controlText(worker.status()));
  c.fromGroup->setTitle(controlText(worker.fromCaption()));
  c.toGroup->setTitle(controlText(worker.toCaption()));
  const ImportFigures& f = worker.figures();
  // Decoded with the local 8-bit encoding, unlike the other texts, which are read as Latin-1.
  c.fromText->setText(QString::fromLocal8Bit(f.fromText.c_str()));
  c.toText->setText(controlText(f.toText));
  c.existing->setText(QString::number(f.existing));
  c.skipped->setText(QString::number(f.skipped));
  c.converted->setText(QString::number(f.converted));
  c.imported->setText(QString::number(f.imported));
  bool storing = worker.storingControlsEnabled();
  for (QWidget* w : {static_cast<QWidget*>(c.existingPrompt), static_cast<QWidget*>(c.existing),
                     static_cast<QWidget*>(c.importedPrompt), static_cast<QWidget*>(c.imported)})
    w->setEnabled(storing);
  // A range of 0 to 0 would turn the bar into a busy indicator, so an unknown maximum becomes 1.
  // The range goes first because the bar ignores a value outside it.
  c.progress->setRange(0, worker.progressMaximum() > 0 ? worker.progressMaximum() : 1);
  c.progress->setValue(worker.progressValue());
}

}  // namespace vm
