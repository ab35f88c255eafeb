#pragma once
// The Qt face of the list engine: a table model showing the engine's page
// (the rows the window formatted, in 8-bit text turned into UTF-8) and its
// selected row.
#include <QAbstractTableModel>
#include <QStringList>

#include "platform/core/export.h"
#include "platform/qt/list_engine.h"

namespace vm::qt {

class VM_API ListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ListModel(ListEngine& engine, QStringList headers = {}, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The engine's page changed: the view shows it again.
  void refresh();

 signals:
  // The engine's selected row (0-based; -1 none).
  void selectedRowChanged(int row);

 private:
  ListEngine& engine_;
  QStringList headers_;
  int columns_ = 0;
};

}  // namespace vm::qt
