/*
 * Presents the list engine's current page as a Qt table. It keeps no copy of the rows: data()
 * reads the engine's page directly, and the engine's change callback leads to refresh(), which
 * resets the model and then reports the selected row.
 */
#include "platform/qt/list_model.h"

#include <algorithm>

#include "platform/core/text.h"

namespace vm::qt {

ListModel::ListModel(ListEngine& engine, QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), engine_(engine), headers_(std::move(headers)) {
  columns_ = static_cast<int>(headers_.size());
  // The engine has one callback, so a later model on the same engine takes it over.
  engine_.onChange = [this] { refresh(); };
}

int ListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(engine_.page().size());
}

int ListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : std::max(columns_, 1);
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  const auto& page = engine_.page();
  if (index.row() >= static_cast<int>(page.size())) return {};
  const auto& cells = page[index.row()].cells;
  // Rows may have fewer cells than the widest one; the rest stay blank.
  if (index.column() >= static_cast<int>(cells.size())) return {};
  return QString::fromStdString(toUtf8(cells[index.column()]));
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= headers_.size())
    return {};
  return headers_[section];
}

void ListModel::refresh() {
  int widest = columns_;
  for (const auto& r : engine_.page()) widest = std::max(widest, static_cast<int>(r.cells.size()));
  beginResetModel();
  columns_ = widest;
  endResetModel();
  // Sent after the reset, which clears a view's selection. The engine counts from 1, so its 0 for
  // no row becomes -1.
  emit selectedRowChanged(engine_.prop(PropCurrentRow) - 1);
}

}  // namespace vm::qt
