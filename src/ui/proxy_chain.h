#pragma once

#include <QModelIndex>

class QAbstractItemModel;

namespace mp3skelno {

// A row kept through changes of what the view's proxies show is kept in the terms of the model
// below them: a row a filter hides keeps its place there, and is back when the filter lets it.

// `index` of `model` in the terms of the model below all of `model`'s proxies.
QModelIndex BelowProxies(const QAbstractItemModel& model, const QModelIndex& index);
// Where `index` of the model below the proxies stands in `model`; invalid while a proxy leaves
// it or any of its parents out. (QSortFilterProxyModel alone maps the rows of a group it hides
// as if they were shown.)
QModelIndex ThroughProxies(const QAbstractItemModel& model, const QModelIndex& index);

}  // namespace mp3skelno
