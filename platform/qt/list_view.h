#pragma once
// The list control of a window: a table view over the list engine's page.
// Keys, the wheel and the scroll bar become the engine's scroll events;
// a resize sets the visible rows and asks for a refill; gaining the focus
// and a double click (or Enter) are the engine's "active" and "choose".
// After each of them the window's fill loop runs (it steps the engine and
// formats the rows).
#include <QTableView>
#include <functional>

#include "platform/core/export.h"
#include "platform/qt/list_engine.h"
#include "platform/qt/list_model.h"

namespace vm::qt {

class VM_API ListView : public QTableView {
  Q_OBJECT
 public:
  ListView(ListEngine& engine, QStringList headers, QWidget* parent = nullptr);

  // The window's fill loop.
  void setFillLoop(std::function<void()> loop) { fillLoop_ = std::move(loop); }
  ListModel& listModel() { return model_; }
  // Posts an event to the engine and runs the fill loop.
  void send(int event);
  // Rows and the header as high as the font needs (and again after every
  // font change), as list boxes draw them, instead of the style's taller
  // table rows: a list laid out in dialogue units then shows the rows it
  // was made for.
  void setRowsToFont();

 public slots:
  // Edit, Copy: the selected row's columns, clipped and separated by tabs,
  // onto the clipboard; false when no row is selected or the clipboard
  // refused the text.
  bool copy();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void runFill();
  void showSelection(int row);
  int rowsThatFit() const;
  void fitRowsToFont();

  ListEngine& engine_;
  ListModel model_;
  std::function<void()> fillLoop_;
  bool rowsToFont_ = false;
};

}  // namespace vm::qt
